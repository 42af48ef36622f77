#include "fuzz_checks.h"

#include "services/content_evidence.h"
#include "services/encryption_service.h"
#include "services/key_decoding.h"
#include "services/secret_sharing_service.h"
#include "services/share_check.h"
#include "services/share_repair.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace FuzzChecks {

namespace {

QStringList sharesFrom(const std::uint8_t *data, std::size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    return text.split(u'\n');
}

// The errors the restoration is allowed to raise with a message, and their exact texts.
bool isDocumentedMessage(const std::string &message)
{
    static const std::array<std::string, 8> messages{
        "分片列表不能为空",
        "分片格式错误:缺少分隔符\"-\"",
        "分片格式错误:格式应为\"序号-值\"",
        "分片格式错误:无效的数值",
        "存在重复的分片",
        "需要至少两个点来进行插值",
        "无法重组密钥：分片数量可能不足或分片无效",
        // Two points of one chunk at the same index: rejected on purpose rather than interpolated.
        "分片序号重复",
    };
    for (const std::string &known : messages) {
        if (message == known)
            return true;
    }
    return false;
}

// One restoration, reduced to something comparable: the text, or which error it raised.
struct Outcome
{
    std::optional<QString> text;
    std::string error;

    bool operator==(const Outcome &) const = default;
};

Outcome restore(const QStringList &shares)
{
    Outcome outcome;
    try {
        outcome.text = SecretSharingService().restoreSecretFromShares(shares);
    } catch (const std::invalid_argument &e) {
        outcome.error = std::string("invalid_argument: ") + e.what();
        if (!isDocumentedMessage(e.what()))
            outcome.error = "undocumented invalid_argument message: " + std::string(e.what());
    } catch (const std::out_of_range &) {
        outcome.error = "out_of_range";
    } catch (const std::exception &e) {
        outcome.error = std::string("unexpected exception: ") + e.what();
    } catch (...) {
        outcome.error = "unexpected exception of unknown type";
    }
    return outcome;
}

bool isUnexpected(const Outcome &outcome)
{
    return outcome.error.starts_with("undocumented") || outcome.error.starts_with("unexpected");
}

// Shares whose every chunk lies on a constant polynomial: the simplest honest sharing, and one
// that needs no arithmetic here. Chunks stay below 31 bytes, hence below the field prime, and
// Base64 text never holds the zero byte that a chunk could not start with.
QStringList constantShares(const QByteArray &secret)
{
    QStringList shares;
    for (int index = 1; index <= 3; ++index) {
        QStringList parts;
        for (qsizetype at = 0; at < secret.size(); at += 30)
            parts.append(QString::number(index) + u'-' + QString::fromLatin1(secret.mid(at, 30).toHex()));
        shares.append(parts.join(u'|'));
    }
    return shares;
}

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The reference answer: OpenSSL's own AES-CBC with PKCS#7 over the whole file at once.
std::optional<QByteArray> referenceDecryption(const QByteArray &key, const QByteArray &file)
{
    const EVP_CIPHER *cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (cipher == nullptr || file.size() < 32 || file.size() % 16 != 0)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.constData());
    if (EVP_DecryptInit_ex(ctx.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()), bytes) != 1)
        return std::nullopt;
    QByteArray plain(file.size(), '\0');
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    int produced = 0;
    int last = 0;
    if (EVP_DecryptUpdate(ctx.get(), out, &produced, bytes + 16, static_cast<int>(file.size() - 16)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + produced, &last) != 1)
        return std::nullopt;
    plain.resize(produced + last);
    return plain;
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

std::string restoreSecret(const std::uint8_t *data, std::size_t size)
{
    const QStringList shares = sharesFrom(data, size);
    const Outcome first = restore(shares);
    if (isUnexpected(first))
        return first.error;
    if (first.text && !QStringView(*first.text).isValidUtf16())
        return "the restored text is not valid UTF-16";
    if (!(restore(shares) == first))
        return "two restorations of the same shares disagree";
    return {};
}

std::string restoreKey(const std::uint8_t *data, std::size_t size)
{
    // A key installed beforehand, which every refusal must leave in place.
    const QString earlierSecret = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");
    EncryptionService service;
    if (!service.restoreKeyFromShares(constantShares(earlierSecret.toLatin1())))
        return "the shares of a well-formed key were refused";

    const QStringList shares = sharesFrom(data, size);
    const bool restored = service.restoreKeyFromShares(shares);
    const Outcome reference = restore(shares);
    if (isUnexpected(reference))
        return reference.error;

    if (!reference.text) {
        if (restored)
            return "a key was installed from shares that raise an error";
    } else {
        QByteArray standard = reference.text->toUtf8();
        standard.replace('-', '+').replace('_', '/');
        const QByteArray decoded = QByteArray::fromBase64(standard);
        const bool aesKey = decoded.size() == 16 || decoded.size() == 24 || decoded.size() == 32;
        if (restored) {
            if (service.restoredSecret() != reference.text)
                return "restoredSecret is not the rebuilt text";
            if (reference.text->isEmpty())
                return "a key was installed from an empty secret text";
            if (!aesKey)
                return "a key of a length AES does not take was installed";
            return {};
        }
        // Canonical Base64 of an AES key in either alphabet must be accepted.
        if (aesKey && decoded.toBase64() == standard)
            return "a canonical Base64 secret text was refused";
    }
    if (service.restoredSecret() != earlierSecret)
        return "a refused restoration changed the installed key";
    return {};
}

// Layout of the input: byte 0 picks the key: bits 0-1 give 16, 24 or 32 bytes, or (3) a length
// taken from byte 1 (1 to 64, mostly wrong for AES); bit 2 spells the Base64 text in the URL
// alphabet; bit 3 puts an earlier output file in place first. Then the key bytes, then the file.
std::string decryptFile(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        return "cannot make a working folder";

    qsizetype at = 0;
    const auto left = [&] { return static_cast<qsizetype>(size) - at; };
    if (left() < 1)
        return {};
    const std::uint8_t mode = data[at++];
    static constexpr std::array<qsizetype, 3> aesKeyLengths{16, 24, 32};
    const int keyKind = mode & 3;
    qsizetype keyLength = 0;
    if (keyKind < 3) {
        keyLength = aesKeyLengths[static_cast<std::size_t>(keyKind)];
    } else {
        if (left() < 1)
            return {};
        keyLength = 1 + data[at++] % 64;
    }
    if (left() < keyLength)
        return {};
    const QByteArray key(reinterpret_cast<const char *>(data + at), keyLength);
    at += keyLength;
    const QByteArray contents(reinterpret_cast<const char *>(data + at), left());

    QByteArray secret = key.toBase64();
    if (mode & 4)
        secret.replace('+', '-').replace('/', '_');
    EncryptionService service;
    const bool aesKey = keyKind < 3 || keyLength == 16 || keyLength == 24 || keyLength == 32;
    if (service.restoreKeyFromShares(constantShares(secret)) != aesKey)
        return aesKey ? "the shares of a well-formed key were refused"
                      : "a key of a length AES does not take was installed";

    const QDir dir(folder.path());
    const QString input = dir.filePath(QStringLiteral("file.bin"));
    const QString output = dir.filePath(QStringLiteral("file_decrypted.bin"));
    const QByteArray earlierOutput = QByteArrayLiteral("an output from an earlier run");
    if (!writeFile(input, contents) || ((mode & 8) && !writeFile(output, earlierOutput)))
        return "cannot write the working files";

    const std::optional<QString> result = service.decryptFile(input);
    const std::optional<QByteArray> expected = referenceDecryption(key, contents);
    const std::optional<QByteArray> written = readFile(output);
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Bytes that look like what a wrong key gives never replace an earlier output that does not:
    // the earlier one stays and nothing is written. Fewer than a block's bytes say nothing.
    const auto looksRandom = [](const QByteArray &bytes) {
        return bytes.size() >= 16 &&
               judgeContent(QByteArrayView(bytes).first(std::min(bytes.size(), contentHeadSize)),
                            bytes.size() <= contentHeadSize)
                   .looksRandom();
    };
    const bool keptEarlier = expected && (mode & 8) && looksRandom(*expected) &&
                             !(earlierOutput.size() < 16 || looksRandom(earlierOutput));
    std::string broken;
    if (keptEarlier) {
        if (result)
            broken = "bytes that look random replaced an earlier output that does not";
        else if (written != earlierOutput)
            broken = "an earlier output that was to be kept was touched";
    } else if (expected) {
        if (result != output)
            broken = "a file OpenSSL decrypts was not decrypted";
        else if (written != expected)
            broken = "the output differs from OpenSSL's plaintext";
    } else if (result) {
        broken = "a file OpenSSL refuses was decrypted";
    } else if ((mode & 8) ? written != earlierOutput : written.has_value()) {
        broken = "a failed decryption touched the output file";
    }
    if (broken.empty() && entries.size() != ((expected || (mode & 8)) ? 2 : 1))
        broken = "a stray file was left in the folder";
    QFile::remove(input);
    QFile::remove(output);
    return broken;
}

} // namespace FuzzChecks

namespace FuzzChecks {

namespace {

// Whether restoring the key reads the text: not refused for its length, and taken by the grammar.
bool restorationReads(const QString &text)
{
    if (text.size() > SecretSharingService::maximumKeyShareLength)
        return false;
    try {
        SecretSharingService::readShare(text);
        return true;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

std::string readAlike(const QString &text, const ShareVerdict &verdict)
{
    const bool toolReads =
        verdict.kind != ShareVerdict::Kind::NotValid && verdict.kind != ShareVerdict::Kind::TooLong;
    if (toolReads == restorationReads(text))
        return {};
    return toolReads ? "the Key Test Tool reads a share that restoring the key refuses"
                     : "the Key Test Tool refuses a share that restoring the key reads";
}

} // namespace

std::string readShareAlike(const std::uint8_t *data, std::size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (text.isEmpty())
        return {};
    const ShareCheckReport report = ::checkShares({text});
    if (report.verdicts.size() != 1)
        return "not one verdict for one text";
    return readAlike(text, report.verdicts.front());
}

std::string checkShares(const std::uint8_t *data, std::size_t size)
{
    // The tool takes at most ten fields; more would only make each input slower to try.
    const QStringList texts = sharesFrom(data, size).mid(0, 10);
    ShareCheckReport report;
    try {
        report = ::checkShares(texts);
    } catch (...) {
        return "checkShares raised an error";
    }

    qsizetype nonEmpty = 0;
    int previousField = -1;
    for (const ShareVerdict &verdict : report.verdicts) {
        if (verdict.field <= previousField || verdict.field >= texts.size() || texts[verdict.field].isEmpty())
            return "a verdict for no field, an empty one, or out of order";
        previousField = verdict.field;
        ++nonEmpty;
        if ((verdict.kind == ShareVerdict::Kind::SameAs || verdict.kind == ShareVerdict::Kind::SameIndex) &&
            (verdict.otherField < 0 || verdict.otherField >= verdict.field))
            return "a share likened to one that is not earlier";
        if (std::string broken = readAlike(texts[verdict.field], verdict); !broken.empty())
            return broken;
        const bool refused = verdict.kind == ShareVerdict::Kind::NotValid ||
                             verdict.kind == ShareVerdict::Kind::TooLong ||
                             verdict.kind == ShareVerdict::Kind::TooManyParts;
        if (refused && verdict.number)
            return "a number for a share that was refused";
        if (verdict.number && (*verdict.number < 0 || *verdict.number >= ShareVerdict::numberLimit))
            return "a share number out of range";
        // Every text the grammar refuses has a fault that a person can be told how to fix.
        if (verdict.kind == ShareVerdict::Kind::NotValid &&
            (verdict.fault.kind == SecretSharingService::ReadFault::Kind::Other || verdict.fault.part < 1 ||
             verdict.fault.part > texts[verdict.field].count(u'|') + 1))
            return "an unreadable share without a fault, or at a part it does not have";
        if (verdict.shortPart != 0 && (refused || verdict.kind == ShareVerdict::Kind::Fits))
            return "a part said to be cut short in a share that was refused or that fits";
    }
    if (nonEmpty != texts.size() - texts.count(QString()))
        return "not one verdict for each non-empty text";
    if (report.outcome != ShareCheckReport::Outcome::KeyFound)
        return report.fittingFields.isEmpty() && report.fingerprint.isEmpty() ? std::string()
                                                                              : "a fingerprint without a key";

    // The shares said to fit rebuild, all together, a key of the length and fingerprint reported.
    QStringList fitting;
    for (int field : report.fittingFields)
        fitting.append(texts[field]);
    if (fitting.size() < report.threshold)
        return "fewer fitting shares than the key needs";
    EncryptionService service;
    if (!service.restoreKeyFromShares(fitting))
        return "the fitting shares rebuild no key";
    const std::optional<QByteArray> key = keyFromSecret(*service.restoredSecret());
    if (!key || key->size() * 8 != report.keyBits)
        return "the fitting shares rebuild a key of another length";
    const QByteArray hex =
        QCryptographicHash::hash(*key, QCryptographicHash::Sha256).left(4).toHex().toUpper();
    if (report.fingerprint != QString::fromLatin1(hex.left(4) + ' ' + hex.mid(4)))
        return "the fitting shares rebuild another key";
    return {};
}

} // namespace FuzzChecks

namespace FuzzChecks {

namespace {

// One input is a whole search, which should take no more than about a second in the fuzz build;
// its length alone does not bound that. The search tries every triple of texts. In a triple whose
// parts each need a slip it tries the candidates of the parts in every combination, up to a bound
// that three such parts reach from texts of a few bytes, taking seconds; two such parts take some
// tenths of a second. And it tries every slip of every share number in each triple, a polynomial's
// value each, so that five shares with random 64-digit numbers take several seconds. So the texts
// have at most two parts (a 32-byte key's Base64 text is two chunks), and of the first five only
// as many are searched as a cost estimate allows, taken from the slowest inputs measured in the
// fuzz build, sanitizers and library checks and all, with some room: a triple of one part 40 ms,
// of two parts 400 ms, and 4 ms for each character of a share number in each triple it is in.
constexpr qsizetype repairTexts = 5;
constexpr std::size_t repairInputBytes = 700;
constexpr long long msPerTriple[] = {0, 40, 400}; // by the number of parts
constexpr long long msPerNumberCharacter = 4;
constexpr long long repairBudgetMs = 1000;

// The search reads a full-width bar or hyphen as the one it stands for.
bool isBar(QChar c)
{
    return c == u'|' || c == QChar(0xFF5C);
}

bool isDash(QChar c)
{
    return c == u'-' || c == QChar(0xFF0D);
}

struct TextCost
{
    long long parts = 1;
    // What stands before the first hyphen of each part: never less than the share number the
    // search reads there; a part without a hyphen has none.
    long long numberCharacters = 0;
};

TextCost costOf(const QString &text)
{
    TextCost cost;
    long long before = 0;
    bool inNumber = true;
    for (QChar c : text) {
        if (isBar(c)) {
            ++cost.parts;
            before = 0;
            inNumber = true;
        } else if (inNumber && isDash(c)) {
            cost.numberCharacters += before;
            inNumber = false;
        } else if (inNumber) {
            ++before;
        }
    }
    return cost;
}

// The most the search can take for these texts, in milliseconds.
long long repairCostMs(const std::vector<TextCost> &costs)
{
    const auto n = static_cast<long long>(costs.size());
    const long long triples = n * (n - 1) * (n - 2) / 6;
    const long long triplesWithOne = n < 3 ? 0 : (n - 1) * (n - 2) / 2;
    long long parts = 1;
    long long numberCharacters = 0;
    for (const TextCost &cost : costs) {
        parts = std::max(parts, cost.parts);
        numberCharacters += cost.numberCharacters;
    }
    return triples * msPerTriple[parts] + triplesWithOne * numberCharacters * msPerNumberCharacter;
}

// The first texts, as many as the search can take within the budget; nothing where a text has
// more parts than the estimate knows.
std::optional<QStringList> textsToRepair(const std::uint8_t *data, std::size_t size)
{
    if (size > repairInputBytes)
        return std::nullopt;
    QStringList texts = sharesFrom(data, size).mid(0, repairTexts);
    std::vector<TextCost> costs;
    for (const QString &text : texts) {
        const TextCost cost = costOf(text);
        if (cost.parts >= static_cast<long long>(std::size(msPerTriple)))
            return std::nullopt;
        // The search skips empty texts.
        if (!text.isEmpty())
            costs.push_back(cost);
    }
    while (repairCostMs(costs) > repairBudgetMs) {
        costs.pop_back();
        while (texts.last().isEmpty())
            texts.removeLast();
        texts.removeLast();
    }
    return texts;
}

} // namespace

std::string repairShares(const std::uint8_t *data, std::size_t size)
{
    const std::optional<QStringList> kept = textsToRepair(data, size);
    if (!kept)
        return {};
    const QStringList &texts = *kept;
    const std::stop_source neverStopped;
    RepairReport report;
    try {
        report = ::repairShares(texts, RepairEvidence{}, neverStopped.get_token());
    } catch (...) {
        return "repairShares raised an error";
    }

    if (report.outcome == RepairReport::Outcome::Stopped)
        return "a search that was never asked to stop says it stopped";
    if ((report.outcome == RepairReport::Outcome::Found) != !report.proposals.empty())
        return "the outcome says Found where no repair is proposed, or the reverse";
    // Two slips in one share make too many keys of the right form to tell apart without the file.
    if (report.twoSlipsSearched)
        return "two slips in one share were searched without a file";

    const auto isTyped = [&](int field) {
        return field >= 0 && field < texts.size() && !texts[field].isEmpty();
    };
    for (const KeyProposal &proposal : report.proposals) {
        if (proposal.repairs.empty())
            return "a proposal without a repair";
        for (const ShareRepair &repair : proposal.repairs) {
            if (!isTyped(repair.field))
                return "a repair of a field that was not given, or is empty";
            if ((repair.changes.empty() || repair.repairedText == texts[repair.field]) &&
                repair.mappedFields.isEmpty())
                return "a repair that changes nothing";
            if (repair.fields.size() != 3 || !repair.fields.contains(repair.field))
                return "a repair that does not name three fields, its own among them";
            for (qsizetype i = 0; i < repair.fields.size(); ++i) {
                if (!isTyped(repair.fields[i]) || (i > 0 && repair.fields[i] <= repair.fields[i - 1]))
                    return "a repair's fields are not distinct typed fields in order";
            }
            // What the user would type into the main window once the paper confirms the repair.
            if (repair.shares.size() != repair.fields.size() ||
                repair.shares.at(repair.fields.indexOf(repair.field)) != repair.repairedText)
                return "a repair's shares do not hold its repaired text in its field's place";
            EncryptionService service;
            if (!service.restoreKeyFromShares(repair.shares))
                return "a repair whose shares the main window refuses as a key";
            const std::optional<QByteArray> key = keyFromSecret(*service.restoredSecret());
            if (!key || ::keyFingerprint(*key) != proposal.fingerprint)
                return "a repair shows the fingerprint of another key than its shares rebuild";
        }
    }
    return {};
}

} // namespace FuzzChecks
