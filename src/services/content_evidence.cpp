#include "services/content_evidence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Reading fixed fields

quint32 byteAt(QByteArrayView head, qsizetype at)
{
    return static_cast<unsigned char>(head[at]);
}

quint32 bigEndian16(QByteArrayView head, qsizetype at)
{
    return byteAt(head, at) << 8 | byteAt(head, at + 1);
}

quint32 bigEndian32(QByteArrayView head, qsizetype at)
{
    return bigEndian16(head, at) << 16 | bigEndian16(head, at + 2);
}

quint32 littleEndian16(QByteArrayView head, qsizetype at)
{
    return byteAt(head, at) | byteAt(head, at + 1) << 8;
}

quint32 littleEndian32(QByteArrayView head, qsizetype at)
{
    return littleEndian16(head, at) | littleEndian16(head, at + 2) << 16;
}

bool bytesAt(QByteArrayView head, qsizetype at, std::string_view bytes)
{
    return head.size() >= at + static_cast<qsizetype>(bytes.size()) &&
           head.sliced(at, static_cast<qsizetype>(bytes.size())) ==
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// log2 of the chance that a uniformly random field of `bits` bits takes one of `accepted` values.
double fieldChance(double accepted, int bits)
{
    return std::log2(accepted) - bits;
}

// ---------------------------------------------------------------------------------------------
// Signatures
//
// Each row's chance is that of uniformly random bytes passing exactly what the row checks: 8 bits
// for every fixed byte, plus the log2 of the share of values the further checks accept. Further
// checks read fields whose position may depend on earlier random bytes; since those fields never
// overlap the bytes that placed them, they are still uniform and independent, and a check that
// finds its field past the end of the head fails, which only lowers the chance.

struct FixedBytes
{
    qsizetype offset = 0;
    std::string_view bytes;
};

struct SignatureRow
{
    const char *name;
    std::array<FixedBytes, 2> fixed;
    bool (*further)(QByteArrayView head) = nullptr;
    double furtherLog2 = 0; // log2 of the chance that `further` passes on random bytes
    QString (*nameFrom)(QByteArrayView head) = nullptr; // a closer name, for formats built on another
};

// JPEG: after SOI (FF D8) the first marker is FF followed by one of 23 codes that may open an image
// (APP0..APP15, DQT, DHT, COM, SOF0..SOF2, DRI); its segment length then leads to the next marker's
// FF. Chance: 24 fixed bits, 23/256 for the code, and at most 1/256 for the next FF.
bool jpegFurther(QByteArrayView head)
{
    if (head.size() < 6)
        return false;
    const quint32 code = byteAt(head, 3);
    const bool opening = (code >= 0xE0 && code <= 0xEF) || code == 0xDB || code == 0xC4 || code == 0xFE ||
                         (code >= 0xC0 && code <= 0xC2) || code == 0xDD;
    const qsizetype next = 4 + bigEndian16(head, 4);
    return opening && bigEndian16(head, 4) >= 2 && next < head.size() && byteAt(head, next) == 0xFF;
}
const double jpegFurtherLog2 = fieldChance(23, 8) - 8;

// BMP: BITMAPFILEHEADER's two reserved words are zero, and the DIB header that follows is one of
// the seven sizes defined (12 core, 40 info, 52/56 info v2/v3, 64 OS/2 v2, 108 v4, 124 v5).
// Chance: 32 zero bits, and 7 of 2^32 sizes.
bool bmpFurther(QByteArrayView head)
{
    if (head.size() < 18 || littleEndian32(head, 6) != 0)
        return false;
    const quint32 dib = littleEndian32(head, 14);
    return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124;
}
const double bmpFurtherLog2 = -32 + fieldChance(7, 32);

// TIFF: the first IFD's offset is even (word-aligned). Chance: 1 bit.
bool tiffFurther(QByteArrayView head)
{
    return head.size() >= 8 && (byteAt(head, head[0] == 'I' ? 4 : 7) & 1) == 0;
}
const double tiffFurtherLog2 = -1;

// gzip: compression method 8 (deflate, the only one defined), the three reserved flag bits zero,
// XFL 0, 2 or 4, and OS 0..13 or 255. Chance: 8 + 3 bits, 3/256 and 15/256.
bool gzipFurther(QByteArrayView head)
{
    if (head.size() < 10)
        return false;
    const quint32 xfl = byteAt(head, 8);
    const quint32 os = byteAt(head, 9);
    return byteAt(head, 2) == 8 && (byteAt(head, 3) & 0xE0) == 0 && (xfl == 0 || xfl == 2 || xfl == 4) &&
           (os <= 13 || os == 255);
}
const double gzipFurtherLog2 = -8 - 3 + fieldChance(3, 8) + fieldChance(15, 8);

// xz: the stream flags are a zero byte, then a byte whose high four bits are reserved zero.
// Chance: 8 + 4 bits.
bool xzFurther(QByteArrayView head)
{
    return head.size() >= 8 && byteAt(head, 6) == 0 && (byteAt(head, 7) & 0xF0) == 0;
}
const double xzFurtherLog2 = -12;

// bzip2: "BZh", a block size digit 1..9, then the 48-bit magic of a block (pi) or of the stream's
// end (sqrt pi). Chance: 9/256 and 2 of 2^48.
bool bzip2Further(QByteArrayView head)
{
    return head.size() >= 10 && head[3] >= '1' && head[3] <= '9' &&
           (bytesAt(head, 4, "\x31\x41\x59\x26\x53\x59") || bytesAt(head, 4, "\x17\x72\x45\x38\x50\x90"));
}
const double bzip2FurtherLog2 = fieldChance(9, 8) + fieldChance(2, 48);

// Zstandard: the frame header descriptor's reserved bit (bit 3) is zero. Chance: 1 bit.
bool zstdFurther(QByteArrayView head)
{
    return head.size() >= 5 && (byteAt(head, 4) & 0x08) == 0;
}
const double zstdFurtherLog2 = -1;

// ID3v2: major version 2, 3 or 4, the flags' low four bits zero, and the size's four bytes
// synchsafe (high bit zero). Chance: 3/256, 4 bits and 4 bits.
bool id3Further(QByteArrayView head)
{
    if (head.size() < 10)
        return false;
    const quint32 major = byteAt(head, 3);
    return major >= 2 && major <= 4 && (byteAt(head, 5) & 0x0F) == 0 &&
           (bigEndian32(head, 6) & 0x80808080) == 0;
}
const double id3FurtherLog2 = fieldChance(3, 8) - 8;

// MPEG audio Layer III with no ID3 tag: three frame headers in a row, each where the one before
// says its frame ends. The first has the 11 sync bits, version MPEG-1 or MPEG-2 (2 of 4), layer III
// (1 of 4), a bitrate index 1..14 (14 of 16), a sample rate index 0..2 (3 of 4) and an emphasis other
// than the reserved one (3 of 4); each next one the sync bits, the same version, layer and sample
// rate (1 of 4 each), a bitrate index 1..14 and an emphasis not reserved. Frames are at least 24
// bytes long, so the headers never overlap.
constexpr int mp3Frames = 3;

qsizetype mp3FrameLength(quint32 header)
{
    static constexpr std::array<int, 15> mpeg1Kbps{0,   32,  40,  48,  56,  64,  80, 96,
                                                   112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> mpeg2Kbps{0,  8,  16, 24,  32,  40,  48, 56,
                                                   64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> mpeg1Rates{44100, 48000, 32000};
    const bool mpeg1 = (header >> 19 & 3) == 3;
    const quint32 bitrate = header >> 12 & 15;
    const quint32 rate = header >> 10 & 3;
    const int kbps = (mpeg1 ? mpeg1Kbps : mpeg2Kbps)[bitrate];
    const int hertz = mpeg1Rates[rate] / (mpeg1 ? 1 : 2);
    return (mpeg1 ? 144000 : 72000) * kbps / hertz + (header >> 9 & 1);
}

bool mp3FrameHeaderFits(quint32 header)
{
    const quint32 version = header >> 19 & 3;
    const quint32 bitrate = header >> 12 & 15;
    return (header & 0xFFE00000) == 0xFFE00000 && (version == 3 || version == 2) && (header >> 17 & 3) == 1 &&
           bitrate >= 1 && bitrate <= 14 && (header >> 10 & 3) != 3 && (header & 3) != 2;
}

bool mp3FramesFurther(QByteArrayView head)
{
    qsizetype at = 0;
    quint32 first = 0;
    for (int frame = 0; frame < mp3Frames; ++frame) {
        if (at + 4 > head.size())
            return false;
        const quint32 header = bigEndian32(head, at);
        // Version, layer and sample rate stay as the first frame set them.
        if (!mp3FrameHeaderFits(header) || (frame > 0 && (header & 0x001E0C00) != (first & 0x001E0C00)))
            return false;
        if (frame == 0)
            first = header;
        at += mp3FrameLength(header);
    }
    return true;
}
const double mp3FramesFurtherLog2 =
    (-11 + fieldChance(2, 2) + fieldChance(1, 2) + fieldChance(14, 4) + fieldChance(3, 2) +
     fieldChance(3, 2)) +
    (mp3Frames - 1) * (-11 - 2 - 2 + fieldChance(14, 4) - 2 + fieldChance(3, 2));

// Ogg: stream structure version 0 and the header type's five unused bits zero. Chance: 8 + 5 bits.
bool oggFurther(QByteArrayView head)
{
    return head.size() >= 6 && byteAt(head, 4) == 0 && (byteAt(head, 5) & 0xF8) == 0;
}
const double oggFurtherLog2 = -13;

// FLAC: the first metadata block is STREAMINFO (type 0), whose length is always 34. Chance: 7 bits
// of type and 24 bits of length.
bool flacFurther(QByteArrayView head)
{
    return head.size() >= 8 && (byteAt(head, 4) & 0x7F) == 0 &&
           bytesAt(head, 5, std::string_view("\x00\x00\x22", 3));
}
const double flacFurtherLog2 = -31;

// ISO base media file format: the "ftyp" box's size is a multiple of 4 from 16 (header, major
// brand, minor version) to 1024. Chance: 253 of 2^32 sizes.
constexpr quint32 ftypMaxSize = 1024;
bool ftypFurther(QByteArrayView head)
{
    if (head.size() < 12)
        return false;
    const quint32 size = bigEndian32(head, 0);
    return size >= 16 && size <= ftypMaxSize && size % 4 == 0;
}
const double ftypFurtherLog2 = fieldChance((ftypMaxSize - 16) / 4 + 1, 32);

QString ftypName(QByteArrayView head)
{
    const QByteArrayView brand = head.sliced(8, 4);
    for (const char *heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
        if (brand == QByteArrayView(heif))
            return QStringLiteral("HEIC");
    if (brand == "avif" || brand == "avis")
        return QStringLiteral("AVIF");
    if (brand == "qt  ")
        return QStringLiteral("MOV");
    if (brand == "M4A ")
        return QStringLiteral("M4A");
    return QStringLiteral("MP4");
}

// ZIP: Office Open XML, OpenDocument and EPUB are ZIP archives; their first entries tell which. The
// local headers are walked while each gives its data's size (no data descriptor).
QString zipName(QByteArrayView head)
{
    constexpr int entriesLooked = 16;
    constexpr qsizetype localHeaderSize = 30;
    bool contentTypes = false;
    QString office;
    qsizetype at = 0;
    for (int entry = 0; entry < entriesLooked && bytesAt(head, at, "PK\x03\x04"); ++entry) {
        if (at + localHeaderSize > head.size())
            break;
        const quint32 flags = littleEndian16(head, at + 6);
        const quint32 method = littleEndian16(head, at + 8);
        const qsizetype dataSize = littleEndian32(head, at + 18);
        const qsizetype nameSize = littleEndian16(head, at + 26);
        const qsizetype dataAt = at + localHeaderSize + nameSize + littleEndian16(head, at + 28);
        if (at + localHeaderSize + nameSize > head.size())
            break;
        const QByteArrayView name = head.sliced(at + localHeaderSize, nameSize);
        if (entry == 0 && name == "mimetype" && method == 0 && dataAt + dataSize <= head.size()) {
            const QByteArrayView type = head.sliced(dataAt, dataSize);
            if (type == "application/epub+zip")
                return QStringLiteral("EPUB");
            if (type == "application/vnd.oasis.opendocument.text")
                return QStringLiteral("ODT");
            if (type == "application/vnd.oasis.opendocument.spreadsheet")
                return QStringLiteral("ODS");
            if (type == "application/vnd.oasis.opendocument.presentation")
                return QStringLiteral("ODP");
        }
        contentTypes = contentTypes || name == "[Content_Types].xml";
        if (office.isEmpty() && name.startsWith("word/"))
            office = QStringLiteral("DOCX");
        else if (office.isEmpty() && name.startsWith("xl/"))
            office = QStringLiteral("XLSX");
        else if (office.isEmpty() && name.startsWith("ppt/"))
            office = QStringLiteral("PPTX");
        if (contentTypes && !office.isEmpty())
            return office;
        if ((flags & 0x08) != 0)
            break;
        at = dataAt + dataSize;
    }
    return QStringLiteral("ZIP");
}

// OpenPGP, binary: the first packet opens an encrypted message or a key, and its fields agree with
// each other. The tag byte is in the old form with a 1-, 2- or 4-byte length, or in the new form
// (4 of 256 values per tag; partial lengths refused). Whatever the form, a length equals one given
// value with a chance of at most 1/256. The body, wherever the length puts it, is:
//   public-key encrypted session key (tag 1): version 3, an 8-byte key ID, an algorithm (RSA 1, 2;
//     Elgamal 16; ECDH 18), and the length its MPIs (and ECDH's wrapped key) add up to:
//     1/256 * 4/256 * 1/256;
//   symmetric-key encrypted session key (tag 3): version 4, a cipher (1..4, 7..13), an S2K type
//     (0, 1, 3) with a hash (1..3, 8..11), and one of the four lengths that type gives with or
//     without an encrypted key of 16, 24 or 32 bytes: 1/256 * 11/256 * 3/256 * 7/256 * 4/256;
//   secret or public key (tags 5, 6): version 4, a 4-byte time, then either an RSA, Elgamal or DSA
//     algorithm (1, 2, 3, 16, 17) whose first MPI has 1024..16384 bits and a first byte whose top
//     bit is where that count puts it (5/256 * rsaLikeChance), or an elliptic-curve one (18, 19, 22)
//     whose curve OID is 5, 8, 9 or 10 bytes long and starts 0x2A or 0x2B (3/256 * 4/256 * 2/256).
// Chance: the sum over the tags of 4/256 times the body's chance.
struct OpenPgpPacket
{
    int tag = 0;
    qsizetype body = 0; // where the body starts
    qint64 length = -1; // the body's length; -1 when the header is not one looked for
};

OpenPgpPacket openPgpPacket(QByteArrayView head)
{
    OpenPgpPacket packet;
    if (head.size() < 6)
        return packet;
    const quint32 first = byteAt(head, 0);
    if ((first & 0xC0) == 0xC0) {
        packet.tag = static_cast<int>(first & 0x3F);
        const quint32 octet = byteAt(head, 1);
        if (octet < 192) {
            packet.body = 2;
            packet.length = octet;
        } else if (octet < 224) {
            packet.body = 3;
            packet.length = ((octet - 192) << 8) + byteAt(head, 2) + 192;
        } else if (octet == 255) {
            packet.body = 6;
            packet.length = bigEndian32(head, 2);
        }
        return packet;
    }
    const quint32 lengthType = first & 3;
    if ((first & 0x80) == 0 || lengthType == 3)
        return packet;
    packet.tag = static_cast<int>(first >> 2 & 0x0F);
    const qsizetype lengthSize = qsizetype(1) << lengthType;
    packet.body = 1 + lengthSize;
    packet.length = lengthSize == 1   ? byteAt(head, 1)
                    : lengthSize == 2 ? bigEndian16(head, 1)
                                      : bigEndian32(head, 1);
    return packet;
}

bool oneOf(quint32 value, std::initializer_list<quint32> accepted)
{
    return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

// The bytes an MPI at `at` takes, its 2-byte bit count included; -1 past the head.
qsizetype mpiSize(QByteArrayView head, qsizetype at)
{
    return at + 2 <= head.size() ? 2 + (bigEndian16(head, at) + 7) / 8 : -1;
}

bool openPgpSessionKeyFits(QByteArrayView head, const OpenPgpPacket &packet)
{
    const qsizetype body = packet.body;
    if (head.size() < body + 12 || byteAt(head, body) != 3)
        return false;
    const quint32 algorithm = byteAt(head, body + 9);
    const qsizetype first = mpiSize(head, body + 10);
    qsizetype size = -1;
    if (algorithm == 1 || algorithm == 2) {
        size = 10 + first;
    } else if (algorithm == 16) {
        const qsizetype second = mpiSize(head, body + 10 + first);
        size = second < 0 ? -1 : 10 + first + second;
    } else if (algorithm == 18) {
        const qsizetype wrapped = body + 10 + first;
        size = wrapped < head.size() ? 10 + first + 1 + byteAt(head, wrapped) : -1;
    }
    return size >= 0 && packet.length == size;
}

bool openPgpPasswordKeyFits(QByteArrayView head, const OpenPgpPacket &packet)
{
    const qsizetype body = packet.body;
    if (head.size() < body + 4 || byteAt(head, body) != 4 ||
        !oneOf(byteAt(head, body + 1), {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13}) ||
        !oneOf(byteAt(head, body + 3), {1, 2, 3, 8, 9, 10, 11}))
        return false;
    const quint32 s2k = byteAt(head, body + 2);
    // version, cipher, S2K type and hash; then 8 bytes of salt (types 1, 3) and a count (type 3)
    const qint64 plain = s2k == 0 ? 4 : s2k == 1 ? 12 : s2k == 3 ? 13 : -1;
    return plain > 0 && oneOf(static_cast<quint32>(packet.length - plain), {0, 17, 25, 33});
}

constexpr quint32 pgpMinimumBits = 1024;
constexpr quint32 pgpMaximumBits = 16384;

bool openPgpKeyFits(QByteArrayView head, const OpenPgpPacket &packet)
{
    const qsizetype body = packet.body;
    if (head.size() < body + 9 || byteAt(head, body) != 4)
        return false;
    const quint32 algorithm = byteAt(head, body + 5);
    if (oneOf(algorithm, {1, 2, 3, 16, 17})) {
        const quint32 bits = bigEndian16(head, body + 6);
        const quint32 top = byteAt(head, body + 8);
        return bits >= pgpMinimumBits && bits <= pgpMaximumBits && top >> ((bits - 1) % 8) == 1;
    }
    return oneOf(algorithm, {18, 19, 22}) && oneOf(byteAt(head, body + 6), {5, 8, 9, 10}) &&
           oneOf(byteAt(head, body + 7), {0x2A, 0x2B});
}

bool openPgpFurther(QByteArrayView head)
{
    const OpenPgpPacket packet = openPgpPacket(head);
    if (packet.length < 0)
        return false;
    switch (packet.tag) {
    case 1:
        return openPgpSessionKeyFits(head, packet);
    case 3:
        return openPgpPasswordKeyFits(head, packet);
    case 5:
    case 6:
        return openPgpKeyFits(head, packet);
    default:
        return false;
    }
}

// The chance that a random 2-byte bit count lies in range and the byte after it has its top bit
// where that count says: 2^((bits-1) mod 8) of the 256 byte values.
double rsaLikeChance()
{
    double chance = 0;
    for (quint32 bits = pgpMinimumBits; bits <= pgpMaximumBits; ++bits)
        chance += 1.0 / 65536 * std::ldexp(1.0, static_cast<int>((bits - 1) % 8)) / 256;
    return chance;
}

const double openPgpFurtherLog2 =
    std::log2(4.0 / 256 *
              (1.0 / 256 * 4 / 256 * 1 / 256 + 1.0 / 256 * 11 / 256 * 3 / 256 * 7 / 256 * 4 / 256 +
               2 * (1.0 / 256 * (5.0 / 256 * rsaLikeChance() + 3.0 / 256 * 4 / 256 * 2 / 256))));

// The kinds of files people keep secret, each with the document that defines its first bytes.
const std::vector<SignatureRow> &signatureRows()
{
    static const std::vector<SignatureRow> rows{
        // ISO 32000-1 (PDF 1.7), 7.5.2 File Header
        {"PDF", {{{0, "%PDF-"}}}},
        // PKWARE APPNOTE.TXT 4.3.7 local file header; 4.3.16 end of central directory (empty archive)
        {"ZIP", {{{0, "PK\x03\x04"}}}, nullptr, 0, zipName},
        {"ZIP", {{{0, "PK\x05\x06"}}}},
        // PNG (ISO/IEC 15948, W3C Recommendation), 5.2 PNG signature
        {"PNG", {{{0, "\x89PNG\r\n\x1a\n"}}}},
        // ITU-T T.81 (JPEG), B.1.1.3 marker assignments
        {"JPEG", {{{0, "\xFF\xD8\xFF"}}}, jpegFurther, jpegFurtherLog2},
        // GIF89a (CompuServe, 1990), 17. Header (both versions)
        {"GIF", {{{0, "GIF87a"}}}},
        {"GIF", {{{0, "GIF89a"}}}},
        // RFC 9649 (WebP), its RIFF header; Microsoft and IBM's RIFF and WAVE documentation
        // (Multimedia Programming Interface and Data, 1991) and Microsoft's AVI RIFF reference
        {"WebP", {{{0, "RIFF"}, {8, "WEBP"}}}},
        {"WAV", {{{0, "RIFF"}, {8, "WAVE"}}}},
        {"AVI", {{{0, "RIFF"}, {8, "AVI "}}}},
        // Microsoft Windows GDI, BITMAPFILEHEADER and the BITMAP*HEADER structures
        {"BMP", {{{0, "BM"}}}, bmpFurther, bmpFurtherLog2},
        // TIFF Revision 6.0, Section 2: Image File Header
        {"TIFF", {{{0, std::string_view("II*\0", 4)}}}, tiffFurther, tiffFurtherLog2},
        {"TIFF", {{{0, std::string_view("MM\0*", 4)}}}, tiffFurther, tiffFurtherLog2},
        // ISO/IEC 14496-12 (ISO base media file format), 4.3 File Type Box; the brands of
        // ISO/IEC 23008-12 (HEIF), ISO/IEC 14496-14 (MP4) and QuickTime
        {"MP4", {{{4, "ftyp"}}}, ftypFurther, ftypFurtherLog2, ftypName},
        // 7-Zip's 7zFormat.txt, SignatureHeader (signature and major version 0)
        {"7z", {{{0, std::string_view("7z\xBC\xAF\x27\x1C\x00", 7)}}}},
        // RAR 5.0 archive format (RARLAB technote), General archive layout; RAR 4.x technote
        {"RAR", {{{0, std::string_view("Rar!\x1A\x07\x00", 7)}}}},
        {"RAR", {{{0, std::string_view("Rar!\x1A\x07\x01\x00", 8)}}}},
        // RFC 1952 (gzip), 2.3 Member format
        {"gzip", {{{0, "\x1F\x8B"}}}, gzipFurther, gzipFurtherLog2},
        // The .xz File Format 1.1.0, 2.1.1 Stream Header
        {"xz",
         {{{0, "\xFD"
               "7zXZ"},
           {5, std::string_view("\0", 1)}}},
         xzFurther,
         xzFurtherLog2},
        // bzip2 1.0 reference implementation (compress.c): the stream header, the block and end magics
        {"bzip2", {{{0, "BZh"}}}, bzip2Further, bzip2FurtherLog2},
        // RFC 8878 (Zstandard), 3.1.1 Zstandard frames
        {"zstd", {{{0, "\x28\xB5\x2F\xFD"}}}, zstdFurther, zstdFurtherLog2},
        // SQLite Database File Format, 1.3 The Database Header (magic header string)
        {"SQLite", {{{0, std::string_view("SQLite format 3\0", 16)}}}},
        // KeePass 2 sources, KdbxFile.cs: FileSignature1 and FileSignature2, and FileSignatureOld2 for
        // KeePass 1.x files
        {"KeePass", {{{0, "\x03\xD9\xA2\x9A\x67\xFB\x4B\xB5"}}}},
        {"KeePass", {{{0, "\x03\xD9\xA2\x9A\x65\xFB\x4B\xB5"}}}},
        // RFC 4880 (OpenPGP), 4.2 packet headers, 5.1, 5.3 and 5.5.2 packet bodies
        {"OpenPGP", {}, openPgpFurther, openPgpFurtherLog2},
        // ID3 tag version 2.4.0 - Main Structure, 3.1 ID3v2 header
        {"MP3", {{{0, "ID3"}}}, id3Further, id3FurtherLog2},
        // ISO/IEC 11172-3 (MPEG-1 audio) and ISO/IEC 13818-3 (MPEG-2 audio), the audio frame header
        {"MP3", {}, mp3FramesFurther, mp3FramesFurtherLog2},
        // RFC 3533 (Ogg), 6. The Ogg page format
        {"Ogg", {{{0, "OggS"}}}, oggFurther, oggFurtherLog2},
        // RFC 9639 (FLAC), the fLaC marker, the metadata block header and the streaminfo block
        {"FLAC", {{{0, "fLaC"}}}, flacFurther, flacFurtherLog2},
    };
    return rows;
}

// The strongest signature the head shows; a None evidence when it shows none.
ContentEvidence signatureEvidence(QByteArrayView head)
{
    ContentEvidence best;
    for (const SignatureRow &row : signatureRows()) {
        double log2Chance = 0;
        bool fits = true;
        for (const FixedBytes &fixed : row.fixed) {
            fits = fits && bytesAt(head, fixed.offset, fixed.bytes);
            log2Chance -= 8.0 * static_cast<double>(fixed.bytes.size());
        }
        if (!fits || (row.further != nullptr && !row.further(head)))
            continue;
        log2Chance += row.furtherLog2;
        if (best.kind == ContentEvidence::Kind::None || log2Chance < best.log2WrongKeyChance) {
            best.kind = ContentEvidence::Kind::Signature;
            best.signature = row.nameFrom != nullptr ? row.nameFrom(head) : QString::fromLatin1(row.name);
            best.log2WrongKeyChance = log2Chance;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Text, and the chance that random bytes pass for it
//
// Both text checks are automata over a small set of states; the chance that n random symbols pass
// is the start state's row of the transition-probability matrix raised to the n-th power, summed
// over the states a text may end in. The power is taken by repeated squaring, each product rescaled
// to its largest entry with the scale kept in log2, so that no value underflows at any length.

constexpr int maxStates = 8;
using Row = std::array<double, maxStates>;
using Matrix = std::array<Row, maxStates>;

struct Scaled
{
    Row row{};
    double log2Scale = 0;
};

void rescale(Row &row, double &log2Scale)
{
    const double largest = *std::max_element(row.begin(), row.end());
    if (largest <= 0)
        return;
    for (double &value : row)
        value /= largest;
    log2Scale += std::log2(largest);
}

// log2 of the chance that `steps` uniformly random symbols take the automaton from `start` to one
// of `accepting`; `chances[s][t]` is the share of symbols that lead from s to t.
double log2PassChance(const Matrix &chances, int start, qint64 steps,
                      const std::array<bool, maxStates> &accepting)
{
    Scaled result;
    result.row[static_cast<std::size_t>(start)] = 1;
    Matrix power = chances;
    double powerScale = 0;
    for (qint64 left = steps; left > 0; left >>= 1) {
        if ((left & 1) != 0) {
            Row next{};
            for (int s = 0; s < maxStates; ++s)
                for (int t = 0; t < maxStates; ++t)
                    next[t] += result.row[s] * power[s][t];
            result.row = next;
            result.log2Scale += powerScale;
            rescale(result.row, result.log2Scale);
        }
        if (left > 1) {
            Matrix squared{};
            for (int s = 0; s < maxStates; ++s)
                for (int m = 0; m < maxStates; ++m)
                    for (int t = 0; t < maxStates; ++t)
                        squared[s][t] += power[s][m] * power[m][t];
            double largest = 0;
            for (const Row &row : squared)
                largest = std::max(largest, *std::max_element(row.begin(), row.end()));
            for (Row &row : squared)
                for (double &value : row)
                    value /= largest;
            power = squared;
            powerScale = 2 * powerScale + std::log2(largest);
        }
    }
    double passing = 0;
    for (int s = 0; s < maxStates; ++s)
        if (accepting[s])
            passing += result.row[s];
    return result.log2Scale + std::log2(passing);
}

// Strict UTF-8 (Unicode 15, Table 3-7, well-formed byte sequences): no overlongs, no surrogates,
// nothing above U+10FFFF; of the C0 controls only tab, LF and CR, and no DEL.
enum Utf8State : qint8 {
    rejected = -1,
    ready,   // between characters
    needOne, // one more continuation byte, 80..BF
    needTwo, // two more, 80..BF
    needThree,
    afterE0, // then A0..BF (no overlong)
    afterED, // then 80..9F (no surrogate)
    afterF0, // then 90..BF (no overlong)
    afterF4, // then 80..8F (nothing above U+10FFFF)
    utf8StateCount
};
static_assert(utf8StateCount <= maxStates);

using Utf8Table = std::array<std::array<qint8, 256>, utf8StateCount>;

bool allowedAscii(int byte)
{
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

Utf8Table makeUtf8Table()
{
    Utf8Table table;
    for (auto &row : table)
        row.fill(rejected);
    for (int b = 0; b < 256; ++b) {
        qint8 &fromReady = table[ready][static_cast<std::size_t>(b)];
        if (b < 0x80)
            fromReady = allowedAscii(b) ? ready : rejected;
        else if (b >= 0xC2 && b <= 0xDF)
            fromReady = needOne;
        else if (b == 0xE0)
            fromReady = afterE0;
        else if (b == 0xED)
            fromReady = afterED;
        else if (b >= 0xE1 && b <= 0xEF)
            fromReady = needTwo;
        else if (b == 0xF0)
            fromReady = afterF0;
        else if (b >= 0xF1 && b <= 0xF3)
            fromReady = needThree;
        else if (b == 0xF4)
            fromReady = afterF4;
        const auto index = static_cast<std::size_t>(b);
        if (b >= 0x80 && b <= 0xBF) {
            table[needOne][index] = ready;
            table[needTwo][index] = needOne;
            table[needThree][index] = needTwo;
        }
        if (b >= 0xA0 && b <= 0xBF)
            table[afterE0][index] = needOne;
        if (b >= 0x80 && b <= 0x9F)
            table[afterED][index] = needOne;
        if (b >= 0x90 && b <= 0xBF)
            table[afterF0][index] = needTwo;
        if (b >= 0x80 && b <= 0x8F)
            table[afterF4][index] = needTwo;
    }
    return table;
}

const Utf8Table &utf8Table()
{
    static const Utf8Table table = makeUtf8Table();
    return table;
}

bool isUtf8Text(QByteArrayView head, bool wholeFile)
{
    const Utf8Table &table = utf8Table();
    int state = ready;
    for (const char c : head) {
        state = table[static_cast<std::size_t>(state)][static_cast<unsigned char>(c)];
        if (state == rejected)
            return false;
    }
    // A head cut from a longer plaintext may end inside a character.
    return state == ready || !wholeFile;
}

// The chance comes from the very table the check runs on, so the two cannot disagree.
double utf8Log2Chance(qsizetype length, bool wholeFile)
{
    static const Matrix chances = [] {
        Matrix m{};
        const Utf8Table &table = utf8Table();
        for (int s = 0; s < utf8StateCount; ++s)
            for (int b = 0; b < 256; ++b)
                if (const int t = table[static_cast<std::size_t>(s)][static_cast<std::size_t>(b)];
                    t != rejected)
                    m[s][t] += 1.0 / 256;
        return m;
    }();
    std::array<bool, maxStates> accepting{};
    for (int s = 0; s < utf8StateCount; ++s)
        accepting[s] = s == ready || !wholeFile;
    return log2PassChance(chances, ready, length, accepting);
}

// UTF-16 after a byte-order mark: every unit a character other than a C0 control (tab, LF and CR
// aside) or DEL, or a high surrogate followed by a low one.
enum Utf16State { unitReady, needLowSurrogate, utf16StateCount };

constexpr int utf16HighSurrogates = 1024;
constexpr int utf16LowSurrogates = 1024;
constexpr int utf16RejectedControls = 0x20 - 3 + 1; // C0 but tab, LF, CR; and DEL
constexpr int utf16SingleUnits = 65536 - utf16HighSurrogates - utf16LowSurrogates - utf16RejectedControls;

bool isUtf16Text(QByteArrayView head, bool wholeFile, bool *bigEndian)
{
    if (bytesAt(head, 0, "\xFF\xFE"))
        *bigEndian = false;
    else if (bytesAt(head, 0, "\xFE\xFF"))
        *bigEndian = true;
    else
        return false;
    const qsizetype units = (head.size() - 2) / 2;
    bool needLow = false;
    for (qsizetype i = 0; i < units; ++i) {
        const qsizetype at = 2 + 2 * i;
        const quint32 unit = *bigEndian ? bigEndian16(head, at) : littleEndian16(head, at);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (needLow != low)
            return false;
        if (!needLow && !high && unit < 0x80 && !allowedAscii(static_cast<int>(unit)))
            return false;
        needLow = high;
    }
    const bool odd = head.size() % 2 != 0;
    return !wholeFile || (!odd && !needLow);
}

// 16 bits of byte-order mark, then the automaton over the whole units; a last odd byte, allowed
// only in a cut head, may be anything.
double utf16Log2Chance(qsizetype length, bool wholeFile)
{
    Matrix chances{};
    chances[unitReady][unitReady] = utf16SingleUnits / 65536.0;
    chances[unitReady][needLowSurrogate] = utf16HighSurrogates / 65536.0;
    chances[needLowSurrogate][unitReady] = utf16LowSurrogates / 65536.0;
    std::array<bool, maxStates> accepting{};
    accepting[unitReady] = true;
    accepting[needLowSurrogate] = !wholeFile;
    return -16 + log2PassChance(chances, unitReady, (length - 2) / 2, accepting);
}

// ---------------------------------------------------------------------------------------------
// Byte histogram

constexpr qsizetype chiSquareMinimum = 4096; // 16 bytes expected in each of the 256 cells
constexpr double chiSquareLog2Chance = -40;
constexpr double chiSquareFreedom = 255;

// Pearson's statistic of n uniform bytes over 256 cells is close to chi-square with 255 degrees of
// freedom once each cell expects 16 or more. Its upper tail has the Chernoff bound
//   P(X >= x) <= min over t of E[e^(tX)] e^(-tx) = (1-2t)^(-k/2) e^(-tx), best at t = (1 - k/x)/2,
//            = (x/k)^(k/2) e^(-(x-k)/2)   for x > k,
// so the threshold is where (k/2) log2(x/k) - (x-k)/(2 ln 2) = -40, found by bisection: about 462,
// where Wilson-Hilferty puts the true tail near 2^-42.7; the bound's slack covers the statistic
// being only close to chi-square.
double chiSquareThreshold()
{
    static const double threshold = [] {
        const double k = chiSquareFreedom;
        auto log2Bound = [k](double x) { return k / 2 * std::log2(x / k) - (x - k) / (2 * std::log(2.0)); };
        double low = k;
        double high = 10 * k;
        for (int i = 0; i < 100; ++i) {
            const double middle = (low + high) / 2;
            (log2Bound(middle) > chiSquareLog2Chance ? low : high) = middle;
        }
        return high;
    }();
    return threshold;
}

bool isNonUniform(QByteArrayView head)
{
    if (head.size() < chiSquareMinimum)
        return false;
    std::array<qint64, 256> counts{};
    for (const char c : head)
        ++counts[static_cast<unsigned char>(c)];
    // sum (c - e)^2 / e with e = n/256 is 256/n * sum c^2 - n
    double squares = 0;
    for (const qint64 count : counts)
        squares += static_cast<double>(count * count);
    const auto n = static_cast<double>(head.size());
    return 256.0 / n * squares - n > chiSquareThreshold();
}

void keepStronger(ContentEvidence &best, ContentEvidence::Kind kind, double log2Chance)
{
    if (best.kind == ContentEvidence::Kind::None || log2Chance < best.log2WrongKeyChance) {
        best.kind = kind;
        best.signature.clear();
        best.log2WrongKeyChance = log2Chance;
    }
}

} // namespace

ContentEvidence judgeContent(QByteArrayView head, bool wholeFile)
{
    if (head.isEmpty())
        return {};
    ContentEvidence best = signatureEvidence(head);
    if (isUtf8Text(head, wholeFile))
        keepStronger(best, ContentEvidence::Kind::Utf8Text, utf8Log2Chance(head.size(), wholeFile));
    bool bigEndian = false;
    if (isUtf16Text(head, wholeFile, &bigEndian))
        keepStronger(best, ContentEvidence::Kind::Utf16Text, utf16Log2Chance(head.size(), wholeFile));
    if (isNonUniform(head))
        keepStronger(best, ContentEvidence::Kind::NonUniform, chiSquareLog2Chance);
    return best;
}
