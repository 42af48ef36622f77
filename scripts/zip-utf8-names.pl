#!/usr/bin/env perl
# Sets the "names are UTF-8" flag (bit 11) on every member of a zip whose name is not plain ASCII,
# in its local header and in the central directory. Info-ZIP zip 3.0 writes such names in UTF-8
# but without the flag, and Windows then reads them in the OEM code page (使用说明.txt would show
# as garbage in Explorer).
#   perl scripts/zip-utf8-names.pl <zip>
use strict;
use warnings;
my $path = shift;
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
my $data = do { local $/; <$fh> };
my $end = rindex($data, "PK\x05\x06");
die "$path: no end of central directory\n" if $end < 0;
my ($count, $offset) = unpack('x10 v x4 V', substr($data, $end, 22));
for (1 .. $count) {
    die "$path: bad central directory\n" if substr($data, $offset, 4) ne "PK\x01\x02";
    my ($name_len, $extra_len, $comment_len, $local) = unpack('x28 v v v x8 V', substr($data, $offset, 46));
    if (substr($data, $offset + 46, $name_len) =~ /[^\x00-\x7f]/) {
        die "$path: bad local header\n" if substr($data, $local, 4) ne "PK\x03\x04";
        for my $flags_at ($offset + 8, $local + 6) {
            substr($data, $flags_at, 2) = pack('v', unpack('v', substr($data, $flags_at, 2)) | 0x800);
        }
    }
    $offset += 46 + $name_len + $extra_len + $comment_len;
}
seek($fh, 0, 0) or die "$path: $!\n";
print $fh $data or die "$path: $!\n";
close($fh) or die "$path: $!\n";
