/*
 * Checks how judgeContent() rates the first bytes of a decrypted file as evidence that the key was
 * right, and that FileProbe reaches the same verdict from an encrypted file. A verdict has a kind
 * and the base-2 logarithm of the chance that a wrong key's output would pass too: 0 means no
 * evidence, and lower means stronger. Sample heads come from the small builders at the top, and
 * most tests run once per data row. For short texts the computed chance is held against a full
 * count made with everyString(), and the UTF-8 rules against Qt's own decoder. The flag passed
 * along with a head says whether it is the whole file, which decides if a character cut off at the
 * end is allowed.
 */
#include "encrypted_file_writer.h"
#include "services/content_evidence.h"
#include "services/file_probe.h"
#include "test_random.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <initializer_list>
#include <stop_token>

using Kind = ContentEvidence::Kind;

namespace {

// Takes int values, so that bytes above 0x7F can stand in a braced list without a narrowing error
// where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result.append(static_cast<char>(value));
    return result;
}

// Lowest byte first: 0x5A21 in two bytes gives 21 5A. The size may be at most 4, since a larger
// one would shift a 32-bit value by 32 bits or more.
QByteArray littleEndian(quint32 value, int size)
{
    QByteArray result;
    for (int i = 0; i < size; ++i)
        result.append(static_cast<char>(value >> (8 * i) & 0xFF));
    return result;
}

// The same with the highest byte first: 24 in four bytes gives 00 00 00 18.
QByteArray bigEndian(quint32 value, int size)
{
    QByteArray result;
    for (int i = size - 1; i >= 0; --i)
        result.append(static_cast<char>(value >> (8 * i) & 0xFF));
    return result;
}

// A ZIP local file header and its data, stored or deflated as `method` says.
QByteArray zipEntry(const QByteArray &name, const QByteArray &data, int method = 8)
{
    // The fixed fields come to 30 bytes, so the name starts at offset 30 and the data right after
    // it, there being no extra field. The compressed size in the header matches the data, which
    // lets a reader step from one entry to the next when entries are joined.
    return QByteArray("PK\x03\x04") + littleEndian(20, 2) + littleEndian(0, 2) + littleEndian(method, 2) +
           littleEndian(0x5A21, 2) + littleEndian(0x5821, 2) + littleEndian(0x1234ABCD, 4) +
           littleEndian(data.size(), 4) + littleEndian(data.size() * 3, 4) + littleEndian(name.size(), 2) +
           littleEndian(0, 2) + name + data;
}

// Three MPEG-1 Layer III frames at 128 kbit/s and 44.1 kHz (417 bytes each, no padding).
QByteArray mp3Frames()
{
    // The frame length is 144 * 128000 / 44100, rounded down to 417. Four header bytes and 413 of
    // filler put the next header exactly there, so a reader that jumps by the computed length
    // finds all three.
    QByteArray frames;
    for (int frame = 0; frame < 3; ++frame)
        frames += bytes({0xFF, 0xFB, 0x90, 0x64}) + QByteArray(417 - 4, '\x55');
    return frames;
}

// Writes the byte-order mark, then one pair of bytes per QChar. A character above U+FFFF is two
// QChars, so it comes out as a surrogate pair, and the callers can cut it in half.
QByteArray utf16(const QString &text, bool bigEndianOrder)
{
    QByteArray result = bigEndianOrder ? bytes({0xFE, 0xFF}) : bytes({0xFF, 0xFE});
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        result.append(bigEndianOrder ? high : low).append(bigEndianOrder ? low : high);
    }
    return result;
}

// All characters but the last line feed take three bytes in UTF-8. Tests that cut this text at a
// fixed distance from its end depend on that.
const QString chineseText = QStringLiteral("这份文件记录了家里的重要账户与联系方式，请妥善保管。\n");
// Plain ASCII with a tab, a CR and line feeds, the three control characters that text may contain.
// In UTF-8 no cut can fall inside a character.
const QString englishText = QStringLiteral("Dear Anna,\r\n\tthe keys are in the blue box. Love, Tom\n");

// The result has exactly `size` bytes, so the last copy may be cut anywhere, even inside a
// character. The unit must not be empty, or the loop would not end.
QByteArray repeatedTo(const QByteArray &unit, qsizetype size)
{
    QByteArray result;
    while (result.size() < size)
        result += unit;
    return result.left(size);
}

// What QStringDecoder, strict, makes of the bytes: valid UTF-8 with no control character but tab,
// LF and CR, and no DEL.
bool qtCallsItText(const QByteArray &input)
{
    // Stateless makes a sequence left incomplete at the end an error; otherwise the decoder would
    // hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(input);
    if (decoder.hasError())
        return false;
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0x7F)
            return false;
    return true;
}

// All strings of `length` bytes over `alphabet`, each handed to `visit`.
template <typename Visit> void everyString(const QByteArray &alphabet, int length, Visit visit)
{
    // Counts like an odometer whose digits are indexes into the alphabet, the last place turning
    // fastest: "ab" at length 2 gives aa, ab, ba, bb. There are alphabet.size() to the power of
    // length visits, so 256 byte values at length 2 already make 65,536.
    QByteArray text(length, '\0');
    std::vector<int> digits(static_cast<std::size_t>(length), 0);
    while (true) {
        for (int i = 0; i < length; ++i)
            text[i] = alphabet[digits[static_cast<std::size_t>(i)]];
        visit(text);
        // The carry: a digit that reaches the end of the alphabet goes back to 0 and the place to
        // its left moves on. When the first place overflows too, i drops to -1 and every string
        // has been visited.
        int i = length - 1;
        while (i >= 0 && ++digits[static_cast<std::size_t>(i)] == alphabet.size())
            digits[static_cast<std::size_t>(i--)] = 0;
        if (i < 0)
            return;
    }
}

// Each byte sits at the index equal to its value, which is why repeating this array gives a
// perfectly flat histogram.
QByteArray allBytes()
{
    QByteArray alphabet;
    for (int b = 0; b < 256; ++b)
        alphabet.append(static_cast<char>(b));
    return alphabet;
}

} // namespace

// QtTest pairs a slot with the one of the same name ending in _data and runs it once per row made
// there.
class TestContentEvidence : public QObject
{
    Q_OBJECT

private slots:
    void signatures_data();
    void signatures();
    void randomBytesLookRandom_data();
    void randomBytesLookRandom();
    void text_data();
    void text();
    void utf8AgreesWithQtDecoder();
    void utf8ChanceCountsEveryPassingString_data();
    void utf8ChanceCountsEveryPassingString();
    void utf16ChanceCountsEveryPassingString_data();
    void utf16ChanceCountsEveryPassingString();
    void textChanceFallsWithLength();
    void histogram_data();
    void histogram();
    void probeContent_data();
    void probeContent();
    void probeGivesNothing_data();
    void probeGivesNothing();
};

void TestContentEvidence::signatures_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("name");

    const QByteArray deflated = bytes({0x8D, 0x52, 0xCB, 0x6E, 0xC2, 0x30, 0x10, 0xBC, 0xF7, 0x2B, 0x22});
    QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n") << "PDF";
    QTest::newRow("ZIP") << zipEntry("notes.txt", deflated) + zipEntry("photo.jpg", deflated) << "ZIP";
    // An archive without entries is only an end record: the four-byte mark and 18 bytes of zeros,
    // with no local header to find.
    QTest::newRow("empty ZIP") << QByteArray("PK\x05\x06") + QByteArray(18, '\0') << "ZIP";
    // DOCX and XLSX both begin with [Content_Types].xml, so the first entry can't tell them apart.
    // The names of later entries, under word/ or xl/, decide.
    QTest::newRow("DOCX") << zipEntry("[Content_Types].xml", deflated) + zipEntry("_rels/.rels", deflated) +
                                 zipEntry("word/document.xml", deflated)
                          << "DOCX";
    QTest::newRow("XLSX") << zipEntry("[Content_Types].xml", deflated) + zipEntry("xl/workbook.xml", deflated)
                          << "XLSX";
    // Here the first entry is stored, method 0, so the type can be read as plain text within the
    // head.
    QTest::newRow("ODT") << zipEntry("mimetype", "application/vnd.oasis.opendocument.text", 0) +
                                zipEntry("content.xml", deflated)
                         << "ODT";
    QTest::newRow("EPUB") << zipEntry("mimetype", "application/epub+zip", 0) +
                                 zipEntry("META-INF/container.xml", deflated)
                          << "EPUB";
    QTest::newRow("PNG") << bytes({0x89, 'P',  'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,
                                   0x0D, 'I',  'H', 'D', 'R',  0,    0,    1,    0,    0,    0,
                                   0,    0xC0, 8,   6,   0,    0,    0,    0x5C, 0x72, 0xA8, 0x66})
                         << "PNG";
    QTest::newRow("JPEG JFIF") << bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F',  'I',  'F', 0,    1, 1,
                                         0,    0,    1,    0,    1, 0,    0,   0xFF, 0xDB, 0,   0x43, 0})
                               << "JPEG";
    QTest::newRow("JPEG Exif") << bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 0x0A, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M',
                                         0xFF, 0xE0, 0, 0x10})
                               << "JPEG";
    QTest::newRow("GIF87a") << QByteArray("GIF87a") + bytes({0x40, 1, 0xF0, 0, 0xF7, 0, 0}) << "GIF";
    QTest::newRow("GIF89a") << QByteArray("GIF89a") + bytes({1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF}) << "GIF";
    // WebP, WAV and AVI all begin with RIFF and a size; the four letters at offset 8 tell them
    // apart.
    QTest::newRow("WebP") << QByteArray("RIFF") + littleEndian(5000, 4) + "WEBPVP8 " + littleEndian(4980, 4)
                          << "WebP";
    QTest::newRow("WAV") << QByteArray("RIFF") + littleEndian(88236, 4) + "WAVEfmt " + littleEndian(16, 4) +
                                littleEndian(1, 2) + littleEndian(2, 2) + littleEndian(44100, 4)
                         << "WAV";
    QTest::newRow("AVI") << QByteArray("RIFF") + littleEndian(123456, 4) + "AVI LIST" + littleEndian(4000, 4)
                         << "AVI";
    // The numbers agree with each other: 54 bytes of headers and 16 x 16 pixels of three bytes
    // make 54 + 768 = 822, the file size given.
    QTest::newRow("BMP") << QByteArray("BM") + littleEndian(822, 4) + littleEndian(0, 4) +
                                littleEndian(54, 4) + littleEndian(40, 4) + littleEndian(16, 4) +
                                littleEndian(16, 4)
                         << "BMP";
    // The length 4 takes in the NUL that ends the literal, so the bytes are 49 49 2A 00. In the
    // big-endian row the NUL is in the middle, and without a length the string would stop there.
    QTest::newRow("TIFF little-endian")
        << QByteArray("II*", 4) + littleEndian(8, 4) + littleEndian(12, 2) << "TIFF";
    QTest::newRow("TIFF big-endian") << QByteArray("MM\0*", 4) + bigEndian(8, 4) + bigEndian(12, 2) << "TIFF";
    // HEIC, MP4 and MOV share a layout: a box size, "ftyp", then a four-letter brand at offset 8
    // that picks the name.
    QTest::newRow("HEIC") << bigEndian(24, 4) + "ftypheic" + bigEndian(0, 4) + "mif1heic"
                          << "HEIC";
    QTest::newRow("MP4") << bigEndian(32, 4) + "ftypisom" + bigEndian(512, 4) + "isomiso2avc1mp41"
                         << "MP4";
    QTest::newRow("MOV") << bigEndian(20, 4) + "ftypqt  " + bigEndian(0x200, 4) + "qt  "
                         << "MOV";
    QTest::newRow("7z") << QByteArray("7z\xBC\xAF\x27\x1C\x00\x04", 8) + littleEndian(0x8D9B1E5A, 4) << "7z";
    // The two RAR marks agree in six bytes; the seventh is 0 for the older format and 1 for the
    // newer. Both contain a NUL, so their lengths are given.
    QTest::newRow("RAR 4") << QByteArray("Rar!\x1A\x07\x00", 7) + bytes({0xCF, 0x90, 0x73, 0, 0, 0x0D, 0})
                           << "RAR";
    QTest::newRow("RAR 5") << QByteArray("Rar!\x1A\x07\x01\x00", 8) + bytes({0x33, 0x92, 0xB5, 0xE5, 0x0A, 1})
                           << "RAR";
    QTest::newRow("gzip") << bytes({0x1F, 0x8B, 8, 8, 0x6A, 0x2F, 0x61, 0x65, 0, 3}) + "notes.txt" +
                                 QByteArray(1, '\0') + deflated
                          << "gzip";
    QTest::newRow("xz") << bytes({0xFD, '7', 'z', 'X', 'Z', 0, 0, 4, 0xE6, 0xD6, 0xB4, 0x46}) << "xz";
    QTest::newRow("bzip2") << QByteArray("BZh91AY&SY") + bytes({0x4E, 0xEC, 0xE8, 0x36}) << "bzip2";
    QTest::newRow("zstd") << bytes({0x28, 0xB5, 0x2F, 0xFD, 0x24, 0x1D, 0xE9, 0, 0}) << "zstd";
    QTest::newRow("SQLite") << QByteArray("SQLite format 3\0", 16) +
                                   bytes({0x10, 0, 1, 1, 0, 0x40, 0x20, 0x20})
                            << "SQLite";
    // Both KeePass rows share their first four bytes and differ in the fifth, 0x67 or 0x65, yet
    // must get the same name.
    QTest::newRow("KeePass 2") << bytes({0x03, 0xD9, 0xA2, 0x9A, 0x67, 0xFB, 0x4B, 0xB5, 1, 0, 4, 0})
                               << "KeePass";
    QTest::newRow("KeePass 1") << bytes({0x03, 0xD9, 0xA2, 0x9A, 0x65, 0xFB, 0x4B, 0xB5, 3, 0, 0, 0})
                               << "KeePass";
    // gpg --symmetric: an old-form symmetric-key session key packet (AES-256, iterated and salted S2K).
    QTest::newRow("OpenPGP symmetric")
        << bytes({0x8C, 0x0D, 4, 9, 3, 8, 0x5B, 0x1E, 0x42, 0x77, 0x03, 0xA1, 0xC0, 0x11, 0xFF, 0xD2, 0x52})
        << "OpenPGP";
    // gpg --encrypt: a public-key session key packet with a two-byte old-form length.
    QTest::newRow("OpenPGP public key")
        << bytes({0x85, 0x01, 0x0C, 3, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81, 1, 0x07, 0xFF})
        << "OpenPGP";
    // gpg --export-secret-keys: a 2048-bit RSA secret key.
    QTest::newRow("OpenPGP RSA key") << bytes({0x95, 0x03, 0xA6, 4, 0x5F, 0x3A, 0x11, 0x20, 1, 0x08, 0x00,
                                               0xC3, 0x1F, 0x9A})
                                     << "OpenPGP";
    // 0xC6 is a new-form header with tag 6, a public key. Its length byte is followed by version
    // 4, four bytes of time, algorithm 22 and the curve's identifier with its own length, 9.
    QTest::newRow("OpenPGP Ed25519 key")
        << bytes({0xC6, 0x33, 4, 0x63, 0x4A, 0x1C, 0x05, 22, 9, 0x2B, 6, 1, 4, 1, 0xDA, 0x47, 0x0F, 1})
        << "OpenPGP";
    // In 0xC3 bit 6 is set, which marks the new form, and the low six bits give tag 3. That is the
    // same packet type as 0x8C, whose tag sits in bits 2 to 5.
    QTest::newRow("OpenPGP new form") << bytes({0xC3, 0x2E, 4, 9, 3, 8, 0x10, 0x55}) << "OpenPGP";
    // The tag size uses seven bits per byte, so 0x10, 0x21 means 16 * 128 + 33 = 2081 bytes.
    QTest::newRow("MP3 with ID3") << QByteArray("ID3") + bytes({4, 0, 0, 0, 0, 0x10, 0x21}) + "TIT2"
                                  << "MP3";
    QTest::newRow("MP3 frames") << mp3Frames() << "MP3";
    QTest::newRow("Ogg") << QByteArray("OggS", 4) + bytes({0, 2}) + QByteArray(8, '\0') +
                                littleEndian(0x1B2C, 4)
                         << "Ogg";
    QTest::newRow("FLAC") << QByteArray("fLaC") + bytes({0x80, 0, 0, 0x22, 0x10, 0, 0x10, 0}) << "FLAC";
}

void TestContentEvidence::signatures()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, name);
    // A signature lies at the start, so the verdict has to be the same whether the bytes are a
    // whole file or only its head.
    for (const bool wholeFile : {false, true}) {
        const ContentEvidence evidence = judgeContent(head, wholeFile);
        QCOMPARE(evidence.kind, Kind::Signature);
        QCOMPARE(evidence.signature, name);
        // No signature passes more than one random head in eight million.
        QVERIFY2(evidence.log2WrongKeyChance <= -23,
                 qPrintable(QString::number(evidence.log2WrongKeyChance)));
        QVERIFY(!evidence.looksRandom());
    }
    // A signature cut short is no signature.
    QCOMPARE(judgeContent(head.left(3), false).kind == Kind::Signature, false);
}

void TestContentEvidence::randomBytesLookRandom_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<int>("draws");
    // The number of draws falls as the length grows, which keeps the amount of data in check:
    // 128,000 bytes in this row, 819,200 in the one for 4096 bytes.
    QTest::newRow("64 bytes") << qsizetype(64) << 2000;
    QTest::newRow("1000 bytes") << qsizetype(1000) << 500;
    QTest::newRow("4096 bytes") << qsizetype(4096) << 200;
    QTest::newRow("a whole head") << qsizetype(contentHeadSize) << 40;
}

void TestContentEvidence::randomBytesLookRandom()
{
    QFETCH(qsizetype, length);
    QFETCH(int, draws);
    for (int draw = 0; draw < draws; ++draw) {
        const QByteArray head = TestRandom::bytes(length);
        // Even draws are judged as whole files and odd ones as heads, so both paths meet random
        // data.
        const ContentEvidence evidence = judgeContent(head, draw % 2 == 0);
        QCOMPARE(evidence.kind, Kind::None);
        // Exactly 0, since 2^0 = 1: without a finding, a wrong key is as likely to give this
        // content as not to.
        QCOMPARE(evidence.log2WrongKeyChance, 0.0);
    }
}

void TestContentEvidence::text_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("wholeFile");
    QTest::addColumn<Kind>("kind");

    const QByteArray chinese = chineseText.toUtf8();
    const QByteArray english = englishText.toUtf8();
    // One line with characters of one, two, three and four bytes: ASCII, "ö", the Chinese ones and
    // the key sign.
    const QByteArray emoji = QStringLiteral("Passwörter 🔑 und 密码\n").toUtf8();
    QTest::newRow("ASCII") << english << true << Kind::Utf8Text;
    QTest::newRow("Chinese") << chinese << true << Kind::Utf8Text;
    QTest::newRow("four-byte characters") << emoji << true << Kind::Utf8Text;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + chinese << true << Kind::Utf8Text;
    // The text ends "。\n": two bytes off leave two of the full stop's three.
    QTest::newRow("a character cut at the end of a head") << chinese.chopped(2) << false << Kind::Utf8Text;
    // The same bytes as in the row before; only the flag differs. After a whole file no bytes can
    // follow to complete the character.
    QTest::newRow("a character cut at the end of a whole file") << chinese.chopped(2) << true << Kind::None;
    QTest::newRow("a four-byte character cut after one byte")
        << english + QByteArray("\xF0") << false << Kind::Utf8Text;
    // After E0 the next byte must lie between A0 and BF. With 80 there, no continuation could make
    // the end valid, so the allowance for a cut head doesn't apply.
    QTest::newRow("a cut that could never end well")
        << english + QByteArray("\xE0\x80") << false << Kind::None;
    // Overlong forms spell a character in more bytes than it needs: C0 AF would be "/", which is
    // the single byte 2F. UTF-8 forbids them, and so do the three- and four-byte rows below.
    QTest::newRow("overlong slash") << english + "\xC0\xAF" + english << false << Kind::None;
    QTest::newRow("overlong three bytes") << english + "\xE0\x80\xAF" + english << false << Kind::None;
    QTest::newRow("overlong four bytes") << english + "\xF0\x80\x80\xAF" + english << false << Kind::None;
    QTest::newRow("lone continuation byte") << english + "\x80" + english << false << Kind::None;
    // ED A0 80 would be U+D800, a surrogate, which UTF-8 may not hold. F4 90 80 80 in the next row
    // would be U+110000, one past the last code point.
    QTest::newRow("surrogate") << english + "\xED\xA0\x80" + english << false << Kind::None;
    QTest::newRow("above U+10FFFF") << english + "\xF4\x90\x80\x80" + english << false << Kind::None;
    QTest::newRow("F5 lead byte") << english + "\xF5\x80\x80\x80" + english << false << Kind::None;
    // Built with a count, because a NUL in a string literal would end it and add nothing.
    QTest::newRow("NUL") << english + QByteArray(1, '\0') + english << false << Kind::None;
    QTest::newRow("escape") << english + "\x1B[0m" + english << false << Kind::None;
    QTest::newRow("DEL") << english + "\x7F" + english << false << Kind::None;

    QTest::newRow("UTF-16 LE") << utf16(chineseText + englishText, false) << true << Kind::Utf16Text;
    QTest::newRow("UTF-16 BE") << utf16(chineseText + englishText, true) << true << Kind::Utf16Text;
    QTest::newRow("UTF-16 surrogate pair")
        << utf16(QStringLiteral("key 🔑 here\n"), false) << true << Kind::Utf16Text;
    // Taking off two bytes removes the low surrogate and leaves the high one at the end, where a
    // head may still have been cut.
    QTest::newRow("UTF-16 cut inside a pair")
        << utf16(QStringLiteral("key 🔑"), false).chopped(2) << false << Kind::Utf16Text;
    QTest::newRow("UTF-16 cut inside a unit")
        << utf16(englishText, true).chopped(1) << false << Kind::Utf16Text;
    QTest::newRow("UTF-16 odd whole file") << utf16(englishText, true).chopped(1) << true << Kind::None;
    // D83D and DD11 are the two halves of the key sign used above. Either of them alone, with
    // ordinary letters around it, makes the text invalid.
    QTest::newRow("UTF-16 lone high surrogate")
        << utf16(englishText + QChar(0xD83D) + englishText, false) << true << Kind::None;
    QTest::newRow("UTF-16 lone low surrogate")
        << utf16(englishText + QChar(0xDD11) + englishText, false) << true << Kind::None;
    QTest::newRow("UTF-16 control") << utf16(englishText + QChar(0x0001) + englishText, false) << true
                                    << Kind::None;
    // Without the mark it isn't taken as UTF-16, and the zero byte in every ASCII unit rules out
    // UTF-8 text as well.
    QTest::newRow("UTF-16 without a byte-order mark")
        << utf16(englishText, false).sliced(2) << true << Kind::None;
}

void TestContentEvidence::text()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, wholeFile);
    QFETCH(Kind, kind);
    const ContentEvidence evidence = judgeContent(head, wholeFile);
    QCOMPARE(evidence.kind, kind);
    // The two-byte mark alone is worth 2^-16, so a UTF-16 text passes this strict comparison only
    // if the units after it count too.
    if (kind != Kind::None)
        QVERIFY(evidence.log2WrongKeyChance < -16);
}

// The validator against Qt's strict decoder: every string of up to two bytes, and every string of
// up to four over the bytes where UTF-8's rules change.
void TestContentEvidence::utf8AgreesWithQtDecoder()
{
    // Values on both sides of the bounds that matter, such as 8F and 90 for what may follow F0 and
    // F4, or 9F and A0 for E0 and ED. With 31 of them, length 4 needs 923,521 strings, where all
    // byte values would need over four billion.
    const QByteArray edges =
        bytes({0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
               0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF});
    // Mismatches are counted and checked once at the end, so the failure message tells how many of
    // the million or so strings differ.
    int disagreements = 0;
    auto compare = [&](const QByteArray &text) {
        if ((judgeContent(text, true).kind == Kind::Utf8Text) != qtCallsItText(text))
            ++disagreements;
    };
    for (int length = 1; length <= 2; ++length)
        everyString(allBytes(), length, compare);
    for (int length = 3; length <= 4; ++length)
        everyString(edges, length, compare);
    QCOMPARE(disagreements, 0);
}

void TestContentEvidence::utf8ChanceCountsEveryPassingString_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("wholeFile");
    for (int length = 1; length <= 4; ++length)
        for (const bool wholeFile : {true, false})
            QTest::addRow("%d bytes, %s", length, wholeFile ? "whole file" : "head") << length << wholeFile;
}

// The chance a dynamic programme computes, against a count of every string of that length: one by
// one up to two bytes; for three and four, by the runs of byte values that UTF-8's rules (and the
// control characters') never tell apart, each string of first bytes of runs standing for all the
// strings its runs make.
void TestContentEvidence::utf8ChanceCountsEveryPassingString()
{
    QFETCH(int, length);
    QFETCH(bool, wholeFile);
    // Where each run starts; it ends where the next starts.
    const QList<int> runStarts{0x00, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x20, 0x7F, 0x80, 0x90, 0xA0,
                               0xC0, 0xC2, 0xE0, 0xE1, 0xED, 0xEE, 0xF0, 0xF1, 0xF4, 0xF5, 0x100};
    // Takes one byte per run, the first. The closing 0x100 is only an end mark: the 21 runs give
    // 21^4 = 194,481 strings at length 4.
    QByteArray alphabet;
    QHash<char, qint64> runSize;
    for (qsizetype i = 0; i + 1 < runStarts.size(); ++i) {
        const char first = static_cast<char>(runStarts[i]);
        alphabet.append(first);
        // The run from 0x20 stands for 95 values, 0x20 to 0x7E. Up to two bytes every value is
        // visited by itself, so each counts once.
        runSize[first] = length <= 2 ? 1 : runStarts[i + 1] - runStarts[i];
    }
    qint64 passing = 0;
    everyString(length <= 2 ? allBytes() : alphabet, length, [&](const QByteArray &text) {
        if (judgeContent(text, wholeFile).kind != Kind::Utf8Text)
            return;
        // The product of the run sizes. The string 20 C2 80, for example, stands for 95 * 30 * 16
        // = 45,600 strings, which all pass or all fail together.
        qint64 strings = 1;
        for (const char c : text)
            strings *= runSize.value(c, 1);
        passing += strings;
    });
    // A row of letters is enough to ask for the chance, which must depend on the length and the
    // flag and not on which text passed.
    const ContentEvidence evidence = judgeContent(QByteArray(length, 'a'), wholeFile);
    QCOMPARE(evidence.kind, Kind::Utf8Text);
    // The share of passing strings, as a logarithm: log2(passing / 256^length). A whole file of
    // one byte has 98 that pass, 95 printable ones with tab, LF and CR, which gives about 6.61 - 8
    // = -1.39. QCOMPARE allows doubles a small relative difference, so the two ways of computing
    // may round differently.
    QCOMPARE(evidence.log2WrongKeyChance, std::log2(static_cast<double>(passing)) - 8.0 * length);
}

void TestContentEvidence::utf16ChanceCountsEveryPassingString_data()
{
    QTest::addColumn<QByteArray>("byteOrderMark");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("wholeFile");
    // The lengths include the mark, so only one or two bytes are left to vary: half a code unit,
    // or a whole one.
    for (const bool big : {false, true})
        for (const int length : {3, 4})
            for (const bool wholeFile : {true, false})
                QTest::addRow("%s, %d bytes, %s", big ? "BE" : "LE", length,
                              wholeFile ? "whole file" : "head")
                    << (big ? bytes({0xFE, 0xFF}) : bytes({0xFF, 0xFE})) << length << wholeFile;
}

void TestContentEvidence::utf16ChanceCountsEveryPassingString()
{
    QFETCH(QByteArray, byteOrderMark);
    QFETCH(int, length);
    QFETCH(bool, wholeFile);
    qint64 passing = 0;
    double chance = 0;
    // Only the bytes after the mark are tried, at most 65,536 strings. The chance is kept from the
    // last one that passed.
    everyString(allBytes(), length - 2, [&](const QByteArray &rest) {
        const ContentEvidence evidence = judgeContent(byteOrderMark + rest, wholeFile);
        if (evidence.kind == Kind::Utf16Text) {
            ++passing;
            chance = evidence.log2WrongKeyChance;
        }
    });
    // Only a whole file of odd length may have no passing string, since its last unit is
    // incomplete whatever the byte is. Any other row that ends up here fails.
    if (passing == 0) {
        QCOMPARE(length % 2 == 1 && wholeFile, true);
        return;
    }
    // Each of the 2^16 marks is as likely; only one passes.
    QCOMPARE(chance, std::log2(static_cast<double>(passing)) - 8.0 * length);
}

void TestContentEvidence::textChanceFallsWithLength()
{
    // Three-byte characters only, so that every length tried ends between characters.
    const QByteArray chinese = repeatedTo(QString(chineseText).remove(u'\n').toUtf8(), contentHeadSize);
    // The loop takes up to 2 * contentHeadSize bytes from this. At 53 units a copy there are
    // 159,002 with the mark, so a contentHeadSize above 79,501 would need more copies.
    const QByteArray utf16Text = utf16(QString(englishText).repeated(1500), false);
    double lastUtf8 = 0;
    double lastUtf16 = 0;
    // Steps of 3 up to 300, then doubling: 297, 300, 600, 1200. Every length stays a multiple of
    // three, so the cuts fall between characters.
    for (qsizetype length = 3; length <= contentHeadSize; length += length < 300 ? 3 : length) {
        const ContentEvidence text = judgeContent(QByteArrayView(chinese).first(length), true);
        const ContentEvidence cut = judgeContent(QByteArrayView(chinese).first(length), false);
        QCOMPARE(text.kind, Kind::Utf8Text);
        // For a long head the chance itself is far too small for a double; its logarithm must be
        // built up without passing through 0, or it would be minus infinity.
        QVERIFY(std::isfinite(text.log2WrongKeyChance));
        QVERIFY2(text.log2WrongKeyChance < lastUtf8, qPrintable(QString::number(length)));
        // A head may also end inside a character, so more random heads pass.
        QVERIFY(cut.log2WrongKeyChance > text.log2WrongKeyChance);
        lastUtf8 = text.log2WrongKeyChance;

        // An even number of bytes ends between units, and the text has no surrogates, so every
        // length is valid as a whole file. The shortest, 6 bytes, is the mark and two units.
        const ContentEvidence wide = judgeContent(QByteArrayView(utf16Text).first(2 * length), true);
        QCOMPARE(wide.kind, Kind::Utf16Text);
        QVERIFY(wide.log2WrongKeyChance < lastUtf16);
        lastUtf16 = wide.log2WrongKeyChance;
    }
}

void TestContentEvidence::histogram_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<Kind>("kind");

    // The values run from 1000 to 1199, so the upper two bytes of each are zero and the second is
    // 3 or 4. Over half the bytes take just three values, and the zeros keep it from being text.
    QByteArray smallIntegers;
    for (int i = 0; i < 8192; ++i)
        smallIntegers += littleEndian(static_cast<quint32>(1000 + (i * 37) % 200), 4);
    // A quarter of the bytes become zero: 4096, and about 48 more by chance among the other
    // 12,288, where an even spread would give 64. The rest stays random, so one value has to carry
    // the verdict.
    QByteArray mostlyRandom = TestRandom::bytes(16384);
    for (qsizetype i = 0; i < mostlyRandom.size(); i += 4)
        mostlyRandom[i] = '\0';
    QTest::newRow("a table of small integers") << smallIntegers << Kind::NonUniform;
    QTest::newRow("random with every fourth byte zero") << mostlyRandom << Kind::NonUniform;
    // The first row's data again, cut to 4095 bytes. Its spread is just as uneven, so the length
    // alone makes the difference.
    QTest::newRow("too short to weigh") << smallIntegers.left(4095) << Kind::None;
    // Every byte value equally often: the histogram says nothing, however orderly the bytes.
    QTest::newRow("a counter") << repeatedTo(allBytes(), 8192) << Kind::None;
}

void TestContentEvidence::histogram()
{
    QFETCH(QByteArray, head);
    QFETCH(Kind, kind);
    const ContentEvidence evidence = judgeContent(head, false);
    QCOMPARE(evidence.kind, kind);
    // A spread that counts as uneven must be strong evidence: at most one chance in 2^40, about a
    // million million.
    if (kind == Kind::NonUniform)
        QVERIFY(evidence.log2WrongKeyChance <= -40);
}

void TestContentEvidence::probeContent_data()
{
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<int>("keyBytes");
    QTest::addColumn<Kind>("kind");

    // Only the 16 bytes at the start are a picture's; random bytes follow. The signature has to
    // decide, although what comes after it looks like a wrong key's output.
    const QByteArray png =
        bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'});
    const QByteArray chinese = chineseText.toUtf8();
    // The rows of this table use 16, 24 and 32 key bytes among them, so all three AES key lengths
    // are tried.
    QTest::newRow("small picture") << png + TestRandom::bytes(300) << 16 << Kind::Signature;
    QTest::newRow("large picture") << png + TestRandom::bytes(200000) << 32 << Kind::Signature;
    QTest::newRow("small letter") << englishText.toUtf8() << 24 << Kind::Utf8Text;
    // The longest file still judged whole, and the shortest one judged by its head; that head ends
    // inside a three-byte character.
    QTest::newRow("whole at the head's size")
        << repeatedTo(englishText.toUtf8(), contentHeadSize - 1) << 32 << Kind::Utf8Text;
    QTest::newRow("head cut inside a character")
        << repeatedTo(chinese, contentHeadSize + 1) << 32 << Kind::Utf8Text;
    QTest::newRow("random") << TestRandom::bytes(5000) << 16 << Kind::None;
}

void TestContentEvidence::probeContent()
{
    QFETCH(QByteArray, plaintext);
    QFETCH(int, keyBytes);
    QFETCH(Kind, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.bin"));
    const QByteArray key = TestRandom::bytes(keyBytes);
    QVERIFY(EncryptedFileWriter::writeFile(
        path, EncryptedFileWriter::fileContent(key, TestRandom::bytes(16), plaintext)));
    // An empty result means that the file couldn't be opened as a probe; the pointer syntax below
    // depends on this check.
    const std::optional<FileProbe> probe = FileProbe::open(path);
    QVERIFY(probe);

    const std::optional<ContentEvidence> right = probe->contentWith(key);
    QVERIFY(right);
    QCOMPARE(right->kind, kind);
    // The same judgement made straight from the plaintext. Equal results show that the probe
    // decrypts the right bytes, cuts them at the same place and passes the same flag. A file of
    // exactly contentHeadSize bytes counts as a head, since the comparison is strict.
    const ContentEvidence direct =
        judgeContent(QByteArrayView(plaintext).first(std::min(plaintext.size(), contentHeadSize)),
                     plaintext.size() < contentHeadSize);
    QCOMPARE(right->signature, direct.signature);
    QCOMPARE(right->log2WrongKeyChance, direct.log2WrongKeyChance);
    // Wrong keys have the right length, so decryption runs as usual and yields noise. The result
    // must be present and of kind None, which is different from no result at all.
    for (int draw = 0; draw < 20; ++draw) {
        const std::optional<ContentEvidence> wrong = probe->contentWith(TestRandom::bytes(keyBytes));
        QVERIFY(wrong);
        QCOMPARE(wrong->kind, Kind::None);
    }
}

void TestContentEvidence::probeGivesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("grown since it was opened") << "grown";
    QTest::newRow("gone since it was opened") << "gone";
    QTest::newRow("stop asked for") << "stop";
    // This row takes the final else branch of the test, which shortens the 32-byte key to 31.
    QTest::newRow("key of no AES length") << "key";
}

void TestContentEvidence::probeGivesNothing()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.bin"));
    QByteArray key = TestRandom::bytes(32);
    QVERIFY(EncryptedFileWriter::writeFile(
        path, EncryptedFileWriter::fileContent(key, TestRandom::bytes(16), englishText.toUtf8())));
    // The probe is opened while the file is still intact and the fault comes afterwards, so it is
    // contentWith() that has to notice it.
    const std::optional<FileProbe> probe = FileProbe::open(path);
    QVERIFY(probe);
    std::stop_source stop;
    if (fault == u"grown") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // Sixteen bytes are one AES block, so the length modulo 16 stays as it was and only the
        // change in size gives the file away.
        QCOMPARE(file.write(TestRandom::bytes(16)), 16);
    } else if (fault == u"gone") {
        QVERIFY(QFile::remove(path));
    } else if (fault == u"stop") {
        stop.request_stop();
    } else {
        key.chop(1);
    }
    // The token is passed in every row, but a stop is requested in just one. Each fault must give
    // an empty optional, so that a caller can tell "couldn't judge" from the verdict None.
    QVERIFY(!probe->contentWith(key, stop.get_token()));
}

// No widgets are used, so the test runs with a plain QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestContentEvidence)
#include "test_content_evidence.moc"
