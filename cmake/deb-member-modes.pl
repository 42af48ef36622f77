#!/usr/bin/env perl
# Sets the mode of every member of an ar archive (a .deb) to 100644 in its header, in place.
#   perl cmake/deb-member-modes.pl <deb>
use strict;
use warnings;
my $path = shift or die "usage: deb-member-modes.pl <deb>\n";
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
my $data = do { local $/; <$fh> };
die "$path: not an ar archive\n" if substr($data, 0, 8) ne "!<arch>\n";
my $at = 8;
while ($at < length($data)) {
    my $header = substr($data, $at, 60);
    die "$path: bad member header at $at\n" if length($header) != 60 || substr($header, 58, 2) ne "`\n";
    my $size = substr($header, 48, 10);
    die "$path: bad member size at $at\n" if $size !~ /^\s*(\d+)\s*$/;
    substr($data, $at + 40, 8) = sprintf('%-8s', '100644');
    # Members start at even offsets.
    $at += 60 + $1 + ($1 % 2);
}
seek($fh, 0, 0) or die "$path: $!\n";
print $fh $data or die "$path: $!\n";
close($fh) or die "$path: $!\n";
