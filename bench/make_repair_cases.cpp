// veldrin_bench_make_repair_cases [SEED] [COUNT] [FOLDER]
// Makes COUNT cases for veldrin_bench_repair_quality: for each a plaintext of a kind people keep
// (Chinese text, a PDF, a DOCX, a JPEG, a PNG) or random bytes, encrypted under a random AES key
// into FOLDER, and three shares of that key with one slip of the hand in one of them. Prints one
// JSON line a case, which carries under "truth" what the scoring needs. The same SEED makes the
// same cases: every number is drawn from TestRandom, whose seed it sets.
// Only for benchmarks: the keys and shares are made up here and protect nothing.

#include "encrypted_file_writer.h"
#include "services/encryption_service.h"
#include "share_generator.h"
#include "test_random.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gives a number from 0 to bound - 1 by taking a remainder, so bound must be at least 1: zero
// would divide by zero. Each call uses up one draw, so adding or removing a call anywhere shifts
// all later draws and changes what a given seed makes.
int below(int bound)
{
    return static_cast<int>(TestRandom::next() % static_cast<quint32>(bound));
}

// Each place in the array is equally likely, so listing an entry twice doubles its chance. The
// result refers into the array, which therefore has to outlive it; the callers pass static or
// namespace-level arrays.
template <typename T, std::size_t n> const T &pick(const std::array<T, n> &choices)
{
    return choices[static_cast<std::size_t>(below(static_cast<int>(n)))];
}

// Sentences of a few KB, so that a key's first decrypted bytes are what a real letter gives.
QString chineseText(int bytesAtLeast)
{
    static const std::array<QString, 12> subjects = {
        QStringLiteral("我们"),     QStringLiteral("公司"),     QStringLiteral("这份合同"),
        QStringLiteral("张经理"),   QStringLiteral("财务部门"), QStringLiteral("客户"),
        QStringLiteral("项目小组"), QStringLiteral("董事会"),   QStringLiteral("他们"),
        QStringLiteral("银行"),     QStringLiteral("律师"),     QStringLiteral("家人"),
    };
    static const std::array<QString, 10> adverbs = {
        QStringLiteral("已经"), QStringLiteral("将会"), QStringLiteral("必须"), QStringLiteral("尽快"),
        QStringLiteral("仍然"), QStringLiteral("正在"), QStringLiteral("每年"), QStringLiteral("再次"),
        QStringLiteral("认真"), QStringLiteral("暂时"),
    };
    static const std::array<QString, 10> verbs = {
        QStringLiteral("确认了"), QStringLiteral("保存"), QStringLiteral("审核"), QStringLiteral("讨论"),
        QStringLiteral("签署了"), QStringLiteral("寄出"), QStringLiteral("修改"), QStringLiteral("整理"),
        QStringLiteral("支付了"), QStringLiteral("备份"),
    };
    static const std::array<QString, 12> objects = {
        QStringLiteral("年度报告"),     QStringLiteral("租赁协议"),   QStringLiteral("付款计划"),
        QStringLiteral("全部账目"),     QStringLiteral("会议记录"),   QStringLiteral("保险单"),
        QStringLiteral("房产证明"),     QStringLiteral("遗嘱的副本"), QStringLiteral("新的预算"),
        QStringLiteral("第三季度数据"), QStringLiteral("密码本"),     QStringLiteral("这些文件"),
    };
    // The full stop stands here twice, so it ends two sentences in six on average and the other
    // marks one in six each.
    static const std::array<QString, 6> endings = {
        QStringLiteral("。"), QStringLiteral("。"), QStringLiteral("！"),
        QStringLiteral("？"), QStringLiteral("；"), QStringLiteral("，然后"),
    };
    QString text;
    // The length is measured in UTF-8 bytes, not characters: each of these Chinese characters
    // takes three. The text stops at the first sentence that reaches the limit, so it may run over
    // by that sentence and a paragraph break.
    while (text.toUtf8().size() < bytesAtLeast) {
        text += pick(subjects) + pick(adverbs) + pick(verbs) + pick(objects) + pick(endings);
        // About one sentence in six is followed by an empty line. docx() splits the text at
        // exactly this pair of line breaks to get its paragraphs.
        if (below(6) == 0)
            text += QStringLiteral("\n\n");
    }
    return text;
}

QByteArray asciiLine()
{
    // Plain letters only: pdf() puts these words between parentheses without escaping, so a
    // parenthesis or backslash here would break its strings.
    static const std::array<const char *, 12> words = {"report",  "account", "payment", "contract",
                                                       "meeting", "budget",  "invoice", "transfer",
                                                       "balance", "quarter", "signed",  "approved"};
    QByteArray line;
    // The count, 4 to 9 words, is drawn once in the loop's first clause; in the condition it would
    // be drawn anew at each step.
    for (int i = 0, count = 4 + below(6); i < count; ++i)
        line += QByteArray(i == 0 ? "" : " ") + pick(words);
    return line;
}

// A one-page PDF written by hand: header, five objects, their cross-reference table and trailer.
QByteArray pdf()
{
    QByteArray stream = "BT /F1 12 Tf 72 770 Td 14 TL\n";
    for (int i = 0, lines = 20 + below(40); i < lines; ++i)
        stream += '(' + asciiLine() + ") Tj T*\n";
    stream += "ET\n";
    // Built only after the stream is complete, because the fourth object states the stream's
    // length. An object's number is its place here plus one, and references such as "4 0 R" rely
    // on that, so reordering the entries means renumbering them.
    const std::array<QByteArray, 5> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // The second line is a PDF comment of four bytes above 127, the customary sign to other
    // programs that the file is binary.
    QByteArray file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's own number. The header
        // is 9 + 6 bytes long, so the first offset is 15 and its table entry reads "0000000015
        // 00000 n ".
        offsets.push_back(file.size());
        file += QByteArray::number(static_cast<int>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = file.size();
    // The table counts one entry more than there are objects, since entry 0 is the head of the
    // free list. Every entry must be exactly 20 bytes, which is why a space stands before each
    // line break.
    file += "xref\n0 " + QByteArray::number(static_cast<int>(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        file += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    file += "trailer\n<< /Size " + QByteArray::number(static_cast<int>(objects.size() + 1)) +
            " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return file;
}

// The CRC-32 that ZIP uses, one table lookup a byte. The register starts as all ones and is
// inverted at the end; empty input gives 0, and the usual test text "123456789" gives 0xCBF43926.
quint32 crc32(const QByteArray &bytes)
{
    // Filled once, at the first call. Each entry is its index after eight shift steps: 128 shifts
    // down to 1 in seven steps, and the eighth drops that bit and leaves 0xEDB88320.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<quint8>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends the low bytes of the value, lowest first, and drops what does not fit; bytes may be at
// most 4. For example 0x04034b50 in four bytes becomes 50 4B 03 04, the "PK" that a ZIP begins
// with.
void putLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A ZIP whose entries are stored, not compressed: what a DOCX is once its compression is set aside,
// and its first bytes are a ZIP's all the same.
QByteArray storedZip(const std::vector<std::pair<QByteArray, QByteArray>> &entries)
{
    // Hours start at bit 11, and the year since 1980 and the month at bits 9 and 5 of the date,
    // giving 0x6000 and 0x5861. The moment is fixed because the current time would make the same
    // seed give different files.
    constexpr quint32 dosTime = 12 << 11;                        // 12:00:00
    constexpr quint32 dosDate = (2024 - 1980) << 9 | 3 << 5 | 1; // 1 March 2024
    QByteArray zip;
    QByteArray directory;
    for (const auto &[name, data] : entries) {
        const quint32 crc = crc32(data);
        const auto size = static_cast<quint32>(data.size());
        const auto nameLength = static_cast<quint32>(name.size());
        // The 26 bytes that an entry's local header and its directory record have in common, in
        // the order both need. Built once, so the two cannot disagree.
        QByteArray common;
        putLittleEndian(common, 10, 2); // version needed: stored entries only
        putLittleEndian(common, 0, 2);  // flags
        putLittleEndian(common, 0, 2);  // method: stored
        putLittleEndian(common, dosTime, 2);
        putLittleEndian(common, dosDate, 2);
        putLittleEndian(common, crc, 4);
        // Compressed size, then uncompressed size: equal, because the data is stored as it is.
        putLittleEndian(common, size, 4);
        putLittleEndian(common, size, 4);
        putLittleEndian(common, nameLength, 2);
        putLittleEndian(common, 0, 2); // extra field length

        putLittleEndian(directory, 0x02014b50, 4);
        putLittleEndian(directory, 20, 2); // made by: MS-DOS, 2.0
        directory += common;
        putLittleEndian(directory, 0, 2); // comment length
        putLittleEndian(directory, 0, 2); // disk
        putLittleEndian(directory, 0, 2); // internal attributes
        putLittleEndian(directory, 0, 4); // external attributes
        // Where this entry's local header starts. It has to be read before the entry is appended
        // to the archive below; the first entry's is 0.
        putLittleEndian(directory, static_cast<quint32>(zip.size()), 4);
        directory += name;

        putLittleEndian(zip, 0x04034b50, 4);
        zip += common + name + data;
    }
    // Must be read before the directory is appended, as the end record needs the place where the
    // directory begins.
    const auto directoryOffset = static_cast<quint32>(zip.size());
    zip += directory;
    putLittleEndian(zip, 0x06054b50, 4);
    // The number of this disk and of the disk where the directory starts, both 0 for an archive in
    // one piece. The entry count then follows twice: on this disk and in total.
    putLittleEndian(zip, 0, 2);
    putLittleEndian(zip, 0, 2);
    putLittleEndian(zip, static_cast<quint32>(entries.size()), 2);
    putLittleEndian(zip, static_cast<quint32>(entries.size()), 2);
    putLittleEndian(zip, static_cast<quint32>(directory.size()), 4);
    putLittleEndian(zip, directoryOffset, 4);
    putLittleEndian(zip, 0, 2); // comment length
    return zip;
}

// Three parts make the document: the list of content types, the relationship that names
// word/document.xml as the main part, and that part itself. The names in the ZIP must match those
// written in the XML.
QByteArray docx()
{
    const QByteArray xmlHeader = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                 "\n";
    const QByteArray contentTypes =
        xmlHeader + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                    R"(<Default Extension="rels" )"
                    R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                    R"(<Default Extension="xml" ContentType="application/xml"/>)"
                    R"(<Override PartName="/word/document.xml" ContentType="application/)"
                    R"(vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
    const QByteArray relationships =
        xmlHeader + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                    R"(relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
    QByteArray document =
        xmlHeader + R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                    "<w:body>";
    // The text goes in without XML escaping, which holds as long as the phrases in chineseText()
    // contain no ampersand or angle bracket. A break at the very end of the text only gives an
    // empty last paragraph.
    for (const QString &paragraph : chineseText(1500 + below(3000)).split(QStringLiteral("\n\n")))
        document += "<w:p><w:r><w:t>" + paragraph.toUtf8() + "</w:t></w:r></w:p>";
    document += "</w:body></w:document>";
    return storedZip({{"[Content_Types].xml", contentTypes},
                      {"_rels/.rels", relationships},
                      {"word/document.xml", document}});
}

// Smooth colours with a few bands, as a photograph or a scan has, rather than noise.
QByteArray image(const char *format)
{
    QImage picture(64 + below(400), 64 + below(300), QImage::Format_RGB32);
    const int a = 1 + below(7);
    const int b = 1 + below(7);
    const int shift = below(256);
    for (int y = 0; y < picture.height(); ++y) {
        // Asked for row by row, since a row's start comes from the image itself. In this format a
        // pixel is one 32-bit QRgb, which the cast depends on.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        // Red and green climb and wrap at 256. Blue makes the bands, because the whole-number
        // division comes before the multiplication: with a + b = 5, sums of x and y from 0 to 4
        // give 0 and 5 to 9 give 16. The divisor is at least 2.
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x * a + shift) & 0xFF, (y * b) & 0xFF, ((x + y) / (a + b) * 16) & 0xFF);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving fails when Qt has no writer for the format. Throwing ends the run with a message from
    // main() instead of making a case from an empty plaintext.
    if (!picture.save(&buffer, format))
        throw std::runtime_error(std::string("cannot write a ") + format + " image");
    return bytes;
}

// makeCase() walks through these in order by case number, and plaintextOf() compares the names as
// text, so a new kind needs an entry here and a branch there.
const std::array<const char *, 6> plaintextKinds = {"text", "pdf", "docx", "jpeg", "png", "random"};

QByteArray plaintextOf(const QByteArray &kind)
{
    if (kind == "text")
        return chineseText(2000 + below(6000)).toUtf8();
    if (kind == "pdf")
        return pdf();
    if (kind == "docx")
        return docx();
    if (kind == "jpeg")
        return image("JPEG");
    if (kind == "png")
        return image("PNG");
    // Reached for "random", but also for any name without a branch above.
    return TestRandom::bytes(1000 + below(20000));
}

// The last name has no test of its own in slipped(): its final else handles it, and would handle
// an unknown name too.
const std::array<const char *, 6> slipKinds = {"replaced", "dropped",    "added",
                                               "swapped",  "full-width", "look-alike"};

// The part and position count in the share as it was before the slip. For an added digit the
// position is where the new one now stands, for swapped digits it is the first of the two.
struct Slip
{
    QString share;
    int part = 0;     // 1-based
    int position = 0; // 1-based among the value's digits
};

// Draws until the digit differs. The comparison ignores case, since "A" and "a" are the same value
// and exchanging them would be no slip.
QChar otherHexDigit(QChar digit)
{
    static const QString digits = QStringLiteral("0123456789abcdef");
    for (;;) {
        const QChar other = digits[below(16)];
        if (other != digit.toLower())
            return other;
    }
}

// The slip at a random place of a random part's value; nothing when that place cannot take it (no
// neighbour that differs, no 0 or 1 to mistake), and the caller draws again. A 0 added or dropped
// in front changes no number, so it is no slip there.
std::optional<Slip> slipped(const QString &share, const QByteArray &kind)
{
    const QStringList parts = share.split(u'|');
    const int part = below(static_cast<int>(parts.size()));
    qsizetype start = 0;
    // Each part passed over adds its length and one for the bar. In "1-ab|1-cd" the second part
    // starts at 5, and stepping past its hyphen gives 7, the place of the "c".
    for (int i = 0; i < part; ++i)
        start += parts[i].size() + 1;
    start += parts[part].indexOf(u'-') + 1;
    const QString value = parts[part].mid(parts[part].indexOf(u'-') + 1);
    const int at = below(static_cast<int>(value.size()));
    const qsizetype place = start + at;
    Slip slip{share, part + 1, at + 1};
    const QChar digit = value[at];
    if (kind == "replaced") {
        slip.share[place] = otherHexDigit(digit);
    } else if (kind == "dropped") {
        if (at == 0 && digit == u'0')
            return std::nullopt;
        slip.share.remove(place, 1);
    } else if (kind == "added") {
        const QChar extra = QStringLiteral("0123456789abcdef")[below(16)];
        if (at == 0 && extra == u'0')
            return std::nullopt;
        slip.share.insert(place, extra);
    } else if (kind == "swapped") {
        // The last digit has no right-hand neighbour, and swapping two equal digits would leave
        // the share unchanged.
        if (at + 1 >= value.size() || value[at + 1] == digit)
            return std::nullopt;
        std::swap(slip.share[place], slip.share[place + 1]);
    } else if (kind == "full-width") {
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        // The full-width digits follow one another from 0xFF10, so "5" becomes 0xFF15.
        slip.share[place] = QChar(digit.unicode() - u'0' + 0xFF10);
    } else {
        if (digit != u'0' && digit != u'1')
            return std::nullopt;
        slip.share[place] = digit == u'0' ? u'o' : u'l';
    }
    return slip;
}

QJsonObject makeCase(int number, const QDir &folder)
{
    const QByteArray kind = plaintextKinds[static_cast<std::size_t>(number) % plaintextKinds.size()];
    // The kind changes with each case, the numbering every 6 and the MD5 value every 12, so 24
    // cases in a row hold each combination once. Case 20, for example, is a DOCX with random
    // indices and no MD5 value. The slip kind and key length are drawn instead, so they are not
    // spread evenly.
    const bool sequential = number / 6 % 2 == 0;
    const bool withMd5 = number / 12 % 2 == 0;
    const QByteArray slipKind = pick(slipKinds);

    const QByteArray key = TestRandom::bytes(std::array{16, 24, 32}[static_cast<std::size_t>(below(3))]);
    const QByteArray plain = plaintextOf(kind);
    const QString path =
        folder.absoluteFilePath(QStringLiteral("case-%1.enc").arg(number, 4, 10, QChar(u'0')));
    if (!EncryptedFileWriter::writeFile(path,
                                        EncryptedFileWriter::fileContent(key, TestRandom::bytes(16), plain)))
        throw std::runtime_error("cannot write " + path.toStdString());

    // What is shared is the key's Base64 text, not its raw bytes. Three shares are made and all
    // three are needed, so a slip in one cannot be avoided by leaving that share out.
    QStringList shares = ShareGenerator::sharesOf(key.toBase64(), 3, 3, 31,
                                                  sequential ? ShareGenerator::Indices::Sequential
                                                             : ShareGenerator::Indices::Random);
    const int field = below(3);
    std::optional<Slip> slip;
    // Only the place is drawn again; the share and the kind of slip stay as chosen.
    while (!slip)
        slip = slipped(shares[field], slipKind);
    shares[field] = slip->share;

    // A slip that still rebuilds a key of the right form: the user tried it on the file first, which
    // refused it, and the main window kept it as failed.
    QJsonArray failedKeys;
    EncryptionService typed;
    // The fingerprint is read only after a key was restored. Shares that give no key, or still
    // give the right one, leave the list of failed keys empty.
    if (typed.restoreKeyFromShares(shares) && typed.keyFingerprint() != ShareGenerator::fingerprintOf(key))
        failedKeys.append(*typed.keyFingerprint());

    // The field counts from 0, but the part and position count from 1.
    QJsonObject truth{
        {QStringLiteral("key fingerprint"), ShareGenerator::fingerprintOf(key)},
        {QStringLiteral("kind"), QString::fromLatin1(kind)},
        {QStringLiteral("slip"), QString::fromLatin1(slipKind)},
        {QStringLiteral("numbers"), sequential ? QStringLiteral("1-3") : QStringLiteral("random")},
        {QStringLiteral("md5"), withMd5},
        {QStringLiteral("field"), field},
        {QStringLiteral("part"), slip->part},
        {QStringLiteral("position"), slip->position},
        {QStringLiteral("keyBytes"), static_cast<int>(key.size())},
    };
    // The shares listed here already carry the slip. The MD5 value is that of the plaintext, not
    // of the encrypted file, and is an explicit null when withheld, so every line has the same
    // names.
    return {
        {QStringLiteral("shares"), QJsonArray::fromStringList(shares)},
        {QStringLiteral("file"), path},
        {QStringLiteral("md5"),
         withMd5 ? QJsonValue(
                       QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Md5).toHex()))
                 : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("failedKeys"), failedKeys},
        {QStringLiteral("truth"), truth},
    };
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // Both start as true so that an argument left out, whose default is used, counts as valid.
    bool seedOk = true;
    bool countOk = true;
    const quint64 seed = arguments.size() > 0 ? arguments[0].toULongLong(&seedOk) : 1;
    const int count = arguments.size() > 1 ? arguments[1].toInt(&countOk) : 60;
    const QString folderPath = arguments.size() > 2 ? arguments[2] : QStringLiteral("repair-cases");
    if (!seedOk || !countOk || count < 1 || arguments.size() > 3) {
        std::fputs("usage: veldrin_bench_make_repair_cases [SEED] [COUNT] [FOLDER]\n", stderr);
        return 2;
    }
    // Has to come before the first makeCase(), which begins drawing at once.
    qputenv(TestRandom::seedVariable, QByteArray::number(seed));
    const QDir folder(folderPath);
    // Makes the folder itself along with any missing parents, and succeeds if it already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "veldrin_bench_make_repair_cases: cannot make %s\n", qPrintable(folderPath));
        return 1;
    }
    try {
        for (int number = 0; number < count; ++number) {
            // Compact JSON holds no line breaks, so each case is exactly one line. It is printed
            // after the case's file has been written; if a later case fails, the lines already
            // printed still stand and the exit code is 1.
            const QByteArray line = QJsonDocument(makeCase(number, folder)).toJson(QJsonDocument::Compact);
            std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
            std::fputc('\n', stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "veldrin_bench_make_repair_cases: %s\n", e.what());
        return 1;
    }
    return 0;
}
