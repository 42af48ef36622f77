/*
 * Runs an EncryptionService against real files in a temporary folder that is made afresh for each
 * data row. A test typically builds shares of a key, lets the service restore the key from them,
 * writes a file of a 16-byte vector followed by AES-CBC ciphertext, decrypts it and then checks
 * three things: the returned result, the bytes written and the listing of the folder. The listing
 * matters as much as the result, because a refused decryption must leave earlier files as they
 * were and no temporary file behind. Expected plaintext comes from the test's own input or from a
 * separate OpenSSL decryption, not from the service. A key has to be installed before decryptFile
 * can succeed, and a failed restoration must leave the previous key in place.
 */
#include "encrypted_file_writer.h"
#include "read_file.h"
#include "scratch_disk.h"
#include "services/encryption_service.h"
#include "services/key_decoding.h"
#include "services/secret_sharing_service.h"
#include "share_generator.h"
#include "test_random.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <thread>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

// One key for each length AES takes: 16, 24 and 32 bytes. The bytes differ from key to key, so a
// service that mixed up two installed keys would fail to decrypt or give other text.
const QByteArray key16 = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray key24 = QByteArray::fromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
const QByteArray key32 =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// The vector is fixed so that the files built here are reproducible. It is stored as the first 16
// bytes of each file, which is where decryption has to read it from.
const QByteArray iv = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

// Installs `key` the way the user does: three of five shares of its Base64 text.
bool install(EncryptionService &service, const QByteArray &key)
{
    // mid(1, 3) leaves out the first and the last share, so a restoration that needed the first
    // share in particular would fail here. The result is passed on unchecked because some tests
    // expect a refusal, for example for a 20-byte key.
    return service.restoreKeyFromShares(ShareGenerator::sharesOfKey(key, 3, 5).mid(1, 3));
}

// Shares whose secret text is exactly `text`, so that any Base64 spelling can be installed.
QStringList sharesOfText(const QString &text)
{
    // Two of three shares are the threshold. The text goes in as UTF-8 without any check, so
    // malformed Base64, spaces, a NUL or non-ASCII letters reach the service exactly as written.
    return ShareGenerator::sharesOf(text.toUtf8(), 2, 3).mid(0, 2);
}

// AES-CBC decryption with the padding check, independent of the service, to pick wrong keys.
std::optional<QByteArray> referenceDecrypt(const QByteArray &key, const QByteArray &content)
{
    // The deleter frees the context on both ways out, the early return for bad padding included.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // The cipher is fixed to AES-128, so `key` must have 16 bytes; a longer one would be read only
    // in part. The vector pointer is the start of `content`, from which OpenSSL takes the first 16
    // bytes.
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(content.constData()));
    // The buffer is 16 bytes longer than the ciphertext, which is the room EVP_DecryptUpdate may
    // need: the input length plus one block.
    QByteArray plain(content.size(), '\0');
    int produced = 0;
    int last = 0;
    EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &produced,
                      reinterpret_cast<const unsigned char *>(content.constData() + 16),
                      static_cast<int>(content.size() - 16));
    // OpenSSL holds back the last block until this call, because only then can it check and strip
    // the padding. A wrong key, a damaged last block or a partial block ends here as nullopt.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data() + produced), &last) !=
        1)
        return std::nullopt;
    // Cuts the buffer to the real plaintext. For 23 bytes of text in a 48-byte file, the update
    // gives 16 bytes and the final call 7, so 23 remain.
    plain.resize(produced + last);
    return plain;
}

// A 16-byte key other than key16 under which `content` fails the padding check, or passes it.
QByteArray wrongKeyFor(const QByteArray &content, bool passesPadding)
{
    // Searches by trial, since padding can only be judged by decrypting. Random bytes pass the
    // padding check about once in 256 times, so a key that fails is usually found at once and one
    // that passes after a few hundred tries, far below the limit of 100000.
    QByteArray key = key16;
    for (int i = 0; i < 100000; ++i) {
        key[0] = char(i & 0xFF);
        key[1] = char((i >> 8) & 0xFF);
        // The counter is spread over the first three bytes: i = 300 gives 0x2C, 0x01, 0x80. The
        // top bit of the third byte is always set, while key16 has 0x02 there, so no candidate can
        // equal the right key.
        key[2] = char(0x80 | (i >> 16));
        if (referenceDecrypt(key, content).has_value() == passesPadding)
            return key;
    }
    // qFatal ends the process, so the function never falls off its end without a value.
    qFatal("no suitable wrong key found");
}

// These two enums are unscoped and travel through the data tables as int, which is why the rows
// cast them and the tests compare the fetched int with the enumerators.
enum KeyKind { RightKey, WrongKey, LuckyWrongKey, NoKey, KeyOf20Bytes };
enum OutputKind { NoOutput, ExistingOutput, FolderAtOutput };
// What stands at the folder chosen for the output instead of the encrypted file's own.
enum class ChosenFolder { ReadOnly, Full, Missing, File };

// Bytes as a decryption gives them: "text" as the right key gives a letter, "random" as a wrong key
// gives anything, "short random" too few of them to tell; "none" for no file at all.
QByteArray bytesOfKind(const QString &kind)
{
    // 60 bytes repeated 40 times make 2400 bytes, a length comparable to the 3000 random ones, so
    // the two kinds differ in content and hardly in size.
    if (kind == u"text")
        return QByteArray("Dear friend,\nthe deeds of the house are in the blue folder.\n").repeated(40);
    if (kind == u"random")
        return TestRandom::bytes(3000);
    if (kind == u"short random")
        return TestRandom::bytes(7);
    // "none" ends here with an empty array. A caller must test the kind itself to tell "no file"
    // from "an empty file".
    return {};
}

} // namespace

// Makes the enum storable in a QVariant, which addColumn and QFETCH need for the failure columns.
Q_DECLARE_METATYPE(DecryptionFailure)

class TestEncryptionService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every data row, not just once per test function.
    // Each row therefore starts in an empty folder and can reuse the same file names.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data: that one runs first and
    // fills the table, then the test runs once for each row. Renaming one of a pair without the
    // other breaks the link.
    void installsKey_data();
    void installsKey();
    void shareLengthLimit_data();
    void shareLengthLimit();
    void failedRestorationKeepsEarlierKey_data();
    void failedRestorationKeepsEarlierKey();
    void secondRestorationReplacesKey();
    void copyKeepsItsKey();
    void copyDecryptsWhileOriginalRestores();

    void wycheproof_data();
    void wycheproof();
    void fileFailures_data();
    void fileFailures();
    void namesWhyNothingWasWritten_data();
    void namesWhyNothingWasWritten();
    void refusesFolderAsInput();
    void namesOutput_data();
    void namesOutput();
    void streamsAcrossBlocks_data();
    void streamsAcrossBlocks();
    void decryptsIntoAnotherFolder_data();
    void decryptsIntoAnotherFolder();
    void anotherFolderRefuses_data();
    void anotherFolderRefuses();
    void earlierOutputKeptFromWhatAWrongKeyGives_data();
    void earlierOutputKeptFromWhatAWrongKeyGives();

private:
    // Every file the tests touch goes through here, which keeps it inside the temporary folder, to
    // be deleted with it.
    QString path(const QString &name) const { return _dir->filePath(name); }
    QStringList listing(const QString &folder = QString()) const
    {
        // Hidden and system entries are included so that a leftover temporary file shows up even
        // if its name starts with a dot. The result is sorted by name, so expected lists must be
        // in that order too: "letter.txt" comes before "letter_decrypted.txt" because '.' (0x2E)
        // sorts before '_' (0x5F).
        return QDir(path(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Owns the folder on disk; destroying the object removes the folder with everything in it.
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestEncryptionService::init()
{
    // If the check below fails, Qt Test skips the test function for that row, so no test runs
    // without a usable folder.
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestEncryptionService::cleanup()
{
    _dir.reset();
}

void TestEncryptionService::installsKey_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QByteArray>("key"); // empty: the restoration must fail

    // The bytes are chosen to hit the two characters in which the Base64 alphabets differ. FB FF
    // BF splits into the six-bit values 62, 63, 62, 63, which is "+/+/", and the pattern repeats
    // five times before the last byte.
    const QByteArray urlKey = QByteArray::fromHex("fbffbffbffbffbffbffbffbffbffbffb");
    const QString standard = QString::fromLatin1(urlKey.toBase64());
    QVERIFY(standard.contains(u'+') && standard.contains(u'/'));
    QString url = standard;
    url.replace(u'+', u'-').replace(u'/', u'_');
    // The mixed text starts with "-/+/": the value 62 appears once in the URL spelling and
    // otherwise in the standard one, so a decoder that settles on one alphabet for the whole text
    // would refuse it.
    QString mixed = standard;
    mixed[0] = u'-';
    mixed[3] = u'/';

    QTest::newRow("16-byte key") << QString::fromLatin1(key16.toBase64()) << key16;
    QTest::newRow("24-byte key") << QString::fromLatin1(key24.toBase64()) << key24;
    QTest::newRow("32-byte key") << QString::fromLatin1(key32.toBase64()) << key32;
    QTest::newRow("+ and /") << standard << urlKey;
    QTest::newRow("- and _") << url << urlKey;
    QTest::newRow("both alphabets mixed") << mixed << urlKey;
    // Valid Base64 of a length AES does not take can never decrypt anything, so it is no key.
    QTest::newRow("three bytes") << u"QUJD"_qs << QByteArray();
    QTest::newRow("two bytes, one =") << u"QUI="_qs << QByteArray();
    QTest::newRow("one byte, two =") << u"QQ=="_qs << QByteArray();
    // 15 and 17 bytes lie on either side of the shortest AES key, and 33 lies just past the
    // longest. A check for "at least 16" or "at most 32" alone would let one of these rows
    // through.
    QTest::newRow("15 bytes") << u"AQIDBAUGBwgJCgsMDQ4P"_qs << QByteArray();
    QTest::newRow("17 bytes") << u"AQIDBAUGBwgJCgsMDQ4PEBE="_qs << QByteArray();
    QTest::newRow("20 bytes") << QString::fromLatin1(QByteArray(20, 'k').toBase64()) << QByteArray();
    QTest::newRow("33 bytes") << u"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAh"_qs << QByteArray();
    QTest::newRow("64 bytes") << QString::fromLatin1(QByteArray(64, 'k').toBase64()) << QByteArray();

    QTest::newRow("missing ==") << u"QQ"_qs << QByteArray();
    QTest::newRow("missing =") << u"QUI"_qs << QByteArray();
    QTest::newRow("one = short") << u"QQ="_qs << QByteArray();
    QTest::newRow("single character") << u"Q"_qs << QByteArray();
    QTest::newRow("five characters") << u"QUJDR"_qs << QByteArray();
    // Leftover bits after the last byte are not part of the key; the design asks only for padding.
    QTest::newRow("non-zero bits before ==") << u"AAECAwQFBgcICQoLDA0ODx=="_qs << key16;
    // 'R' is the value 17, binary 010001. Its upper four bits complete the last key byte, 0xF4,
    // and the lower two, 01, are left over; the canonical spelling would end in 'Q', binary
    // 010000.
    QTest::newRow("non-zero bits before =") << u"YD3rEBXKcb4rc67whX13gR81LAc7YQjXLZgQowkU3/R="_qs << key32;
    QTest::newRow("= inside") << u"QU=I"_qs << QByteArray();
    QTest::newRow("three =") << u"Q==="_qs << QByteArray();
    QTest::newRow("only =") << u"===="_qs << QByteArray();
    QTest::newRow("too much padding") << u"QUJD===="_qs << QByteArray();
    QTest::newRow("padding then more") << u"QUI=QUI="_qs << QByteArray();
    QTest::newRow("space inside") << u"QU JD"_qs << QByteArray();
    QTest::newRow("line feed at the end") << u"QUJD\n"_qs << QByteArray();
    QTest::newRow("space at the start") << u" QUJD"_qs << QByteArray();
    QTest::newRow("percent-encoded padding") << u"QUI%3D"_qs << QByteArray();
    QTest::newRow("dot") << u"QUJ."_qs << QByteArray();
    // Letters outside ASCII must not be narrowed to a byte that happens to be in the alphabet, nor
    // be skipped. The full-width letters of the next row look like "QUJD" but are other
    // characters.
    QTest::newRow("non-ASCII letter") << u"QUJД"_qs << QByteArray();
    QTest::newRow("full-width letters") << u"ＱＵＪＤ"_qs << QByteArray();
    // A QString carries its length, so the NUL is a real fifth character in the shares and does
    // not end the text early.
    QTest::newRow("NUL at the end") << QString(u"QUJD"_qs + QChar(0)) << QByteArray();
}

void TestEncryptionService::installsKey()
{
    QFETCH(QString, secret);
    QFETCH(QByteArray, key);

    EncryptionService service;
    // The empty `key` of a row stands for an expected refusal, so one column says both whether the
    // restoration works and which bytes it must give.
    QCOMPARE(service.restoreKeyFromShares(sharesOfText(secret)), !key.isEmpty());
    if (key.isEmpty()) {
        // A refusal on a new service must leave no secret, and the decoding function called on its
        // own must come to the same verdict as the service.
        QCOMPARE(service.restoredSecret(), std::nullopt);
        QCOMPARE(keyFromSecret(secret), std::nullopt);
        return;
    }
    // The secret comes back in the spelling that was shared, not encoded anew from the key: the "-
    // and _" row must return its '-' and '_', and leftover bits stay in the text as well.
    QCOMPARE(service.restoredSecret(), secret);

    QCOMPARE(keyFromSecret(secret), key);

    // The installed bytes are the key itself: a file made with it decrypts.
    const QByteArray content = EncryptedFileWriter::fileContent(key, iv, "probe");
    QVERIFY(EncryptedFileWriter::writeFile(path(u"probe.bin"_qs), content));
    const std::optional<QString> output = service.decryptFile(path(u"probe.bin"_qs));
    QCOMPARE(output, path(u"probe_decrypted.bin"_qs));
    // `output` can be dereferenced here because QCOMPARE returns from the test when the comparison
    // above it fails.
    QCOMPARE(readFile(*output), QByteArray("probe"));
}

void TestEncryptionService::failedRestorationKeepsEarlierKey_data()
{
    QTest::addColumn<QStringList>("shares");
    QTest::newRow("empty list") << QStringList{};
    // The shares are written out by hand as an index, a dash and hex bytes. The bytes EF BB BF are
    // the UTF-8 byte-order mark, so something is restored here, but no text is left in it.
    QTest::newRow("byte-order mark alone gives empty text") << QStringList{u"1-efbbbf"_qs, u"2-efbbbf"_qs};
    QTest::newRow("malformed share") << QStringList{u"1:61"_qs, u"2-62"_qs};
    QTest::newRow("duplicate shares") << QStringList{u"1-61"_qs, u"1-61"_qs};
    QTest::newRow("one share") << QStringList{u"1-61"_qs};
    QTest::newRow("same index") << QStringList{u"1-61"_qs, u"1-62"_qs};
    // A bar separates the parts of a share. The first share has two parts and the second only one,
    // so the second part cannot be restored from two shares.
    QTest::newRow("later share with fewer parts") << QStringList{u"1-61|1-62"_qs, u"2-63"_qs};
    QTest::newRow("not UTF-8") << QStringList{u"1-ff"_qs, u"2-ff"_qs};
    // The last kind of failure comes late: in this row and the next the shares combine without
    // trouble and only the decoding of the text refuses. A service that stored the key or the text
    // before that point would lose the earlier ones.
    QTest::newRow("not Base64") << sharesOfText(u"QUJ"_qs);
    QTest::newRow("Base64 of 17 bytes") << sharesOfText(u"AQIDBAUGBwgJCgsMDQ4PEBE="_qs);
    // An index of 20000 digits fits no built-in integer type. It must end in an ordinary refusal,
    // not in a number that wrapped round to a valid index.
    QTest::newRow("huge index") << QStringList{u"1"_qs.repeated(20000) + u"-61"_qs, u"2-62"_qs};
}

// A share of a key is a few hundred characters at most; junk far longer is refused unread, while a
// real share padded with spaces up to the limit is still read.
void TestEncryptionService::shareLengthLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("restored");
    // The casts match the column type, since Qt Test expects a value of exactly the type the
    // column was declared with.
    QTest::newRow("at the limit") << int(SecretSharingService::maximumKeyShareLength) << true;
    QTest::newRow("one beyond") << int(SecretSharingService::maximumKeyShareLength) + 1 << false;
}

void TestEncryptionService::shareLengthLimit()
{
    QFETCH(int, length);
    QFETCH(bool, restored);

    // Three of three shares are needed, so the padded one cannot be left out: if it is refused,
    // the whole restoration fails.
    QStringList shares = ShareGenerator::sharesOfKey(key32, 3, 3);
    // Fills up the front with spaces so that the share has exactly `length` characters. This holds
    // only as long as an unpadded share is not longer than that.
    shares[1] = QString(length - shares[1].size(), u' ') + shares[1];
    EncryptionService service;
    QCOMPARE(service.restoreKeyFromShares(shares), restored);
    QCOMPARE(service.restoredSecret().has_value(), restored);
}

void TestEncryptionService::failedRestorationKeepsEarlierKey()
{
    QFETCH(QStringList, shares);

    EncryptionService service;
    // Gives the service a working key first, so that there is something the failed restoration
    // could destroy.
    QVERIFY(install(service, key16));
    QVERIFY(EncryptedFileWriter::writeFile(path(u"a.bin"_qs),
                                           EncryptedFileWriter::fileContent(key16, iv, "kept")));

    QCOMPARE(service.restoreKeyFromShares(shares), false);
    // Both halves of the state are checked, the text here and the key by the decryption that
    // follows; a service that rolled back just one of them would fail.
    QCOMPARE(service.restoredSecret(), QString::fromLatin1(key16.toBase64()));
    QCOMPARE(service.decryptFile(path(u"a.bin"_qs)), path(u"a_decrypted.bin"_qs));
    QCOMPARE(readFile(path(u"a_decrypted.bin"_qs)), QByteArray("kept"));

    // The same shares on a service without a key: the failure must leave it without one, not with
    // a partial secret.
    EncryptionService fresh;
    QCOMPARE(fresh.restoreKeyFromShares(shares), false);
    QCOMPARE(fresh.restoredSecret(), std::nullopt);
}

void TestEncryptionService::secondRestorationReplacesKey()
{
    EncryptionService service;
    QVERIFY(install(service, key16));
    // The second key is twice as long as the first, so bytes or a length left over from the first
    // would spoil the decryption below.
    QVERIFY(install(service, key32));
    QCOMPARE(service.restoredSecret(), QString::fromLatin1(key32.toBase64()));

    QVERIFY(EncryptedFileWriter::writeFile(path(u"new.bin"_qs),
                                           EncryptedFileWriter::fileContent(key32, iv, "new")));
    QCOMPARE(service.decryptFile(path(u"new.bin"_qs)), path(u"new_decrypted.bin"_qs));
    QCOMPARE(readFile(path(u"new_decrypted.bin"_qs)), QByteArray("new"));
}

void TestEncryptionService::copyKeepsItsKey()
{
    EncryptionService original;
    // The two copies are taken at different moments, one before any key and one between the two
    // restorations. Each must keep the state of its own moment, whatever happens to the original
    // afterwards. Both are const, so decrypting must not need to change the service.
    const EncryptionService keyless = original;
    QVERIFY(install(original, key16));
    const EncryptionService copy = original;
    QVERIFY(install(original, key24));

    QVERIFY(EncryptedFileWriter::writeFile(path(u"one.bin"_qs),
                                           EncryptedFileWriter::fileContent(key16, iv, "one")));
    QVERIFY(EncryptedFileWriter::writeFile(path(u"two.bin"_qs),
                                           EncryptedFileWriter::fileContent(key24, iv, "two")));

    QCOMPARE(copy.restoredSecret(), QString::fromLatin1(key16.toBase64()));
    QCOMPARE(copy.decryptFile(path(u"one.bin"_qs)), path(u"one_decrypted.bin"_qs));
    QCOMPARE(readFile(path(u"one_decrypted.bin"_qs)), QByteArray("one"));

    QCOMPARE(original.restoredSecret(), QString::fromLatin1(key24.toBase64()));
    QCOMPARE(original.decryptFile(path(u"two.bin"_qs)), path(u"two_decrypted.bin"_qs));
    QCOMPARE(readFile(path(u"two_decrypted.bin"_qs)), QByteArray("two"));

    QCOMPARE(keyless.restoredSecret(), std::nullopt);
    // "one.bin" was decrypted by the other copy a moment ago, so the refusal can come only from
    // the missing key and not from the file.
    QCOMPARE(keyless.decryptFile(path(u"one.bin"_qs)), std::nullopt);
}

void TestEncryptionService::copyDecryptsWhileOriginalRestores()
{
    // 3 MiB and 5 bytes, 3145733 in all, give the worker something to do while the original
    // changes its key, and leave a last piece that does not fill a block.
    const qint64 size = 3 * (1 << 20) + 5;
    QVERIFY(EncryptedFileWriter::writeLargeFile(path(u"big.bin"_qs), key32, iv, size));
    EncryptionService original;
    QVERIFY(install(original, key32));
    const EncryptionService copy = original;

    std::optional<QString> output;
    // The worker writes `output` by reference and uses only the copy, while this thread changes
    // only the original. Nothing here locks, so the test relies on the copy not sharing changeable
    // state with the original.
    std::thread worker([&] { output = copy.decryptFile(path(u"big.bin"_qs)); });
    // Neither key is the one the file was made with, so a change that reached the copy would make
    // its decryption fail or give other bytes.
    const QList<QByteArray> keys = {key16, key24};
    for (int i = 0; i < 10; ++i)
        QVERIFY(install(original, keys[i % 2]));
    // `output` may be read only after the join, which also makes the worker's write visible to
    // this thread.
    worker.join();

    QCOMPARE(output, path(u"big_decrypted.bin"_qs));
    QFile file(*output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), size);
    // The comma operator seeks first and then reads. The five bytes are those at offsets 3145728
    // to 3145732, the ones past the last full MiB.
    const QByteArray tail = (file.seek(size - 5), file.read(5));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(tail[i], EncryptedFileWriter::plaintextByte(size - 5 + i));
}

void TestEncryptionService::wycheproof_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("message");

    QFile file(QStringLiteral(VELDRIN_TEST_DATA_DIR "/wycheproof/aes_cbc_pkcs5_test.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject suite = QJsonDocument::fromJson(file.readAll()).object();
    int count = 0;
    for (const QJsonValue &group : suite[u"testGroups"_qs].toArray()) {
        for (const QJsonValue &test : group[u"tests"_qs].toArray()) {
            // Reads one hex field of the current test as bytes; a field that is missing or empty
            // gives an empty array.
            const auto hex = [&](const QString &field) {
                return QByteArray::fromHex(test[field].toString().toLatin1());
            };
            const QString result = test[u"result"_qs].toString();
            // Wycheproof files can also use a third result, "acceptable". The test knows only two
            // outcomes, so such a case must stop it here and not be counted as invalid.
            QVERIFY(result == u"valid"_qs || result == u"invalid"_qs);
            const QString name = QStringLiteral("tcId %1 %2")
                                     .arg(test[u"tcId"_qs].toInt())
                                     .arg(test[u"comment"_qs].toString());
            // The vector is put in front of the ciphertext because that is the layout of an
            // encrypted file. The test number in the row name keeps names apart where comments
            // repeat.
            QTest::newRow(qPrintable(name)) << hex(u"key"_qs) << hex(u"iv"_qs) + hex(u"ct"_qs)
                                            << (result == u"valid"_qs) << hex(u"msg"_qs);
            ++count;
        }
    }
    // The suite states its own total, so a group or test that the loops passed over is noticed
    // here.
    QCOMPARE(count, suite[u"numberOfTests"_qs].toInt());
}

void TestEncryptionService::wycheproof()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(QByteArray, message);

    EncryptionService service;
    QVERIFY(install(service, key));
    QVERIFY(EncryptedFileWriter::writeFile(path(u"case.bin"_qs), content));
    const std::optional<QString> output = service.decryptFile(path(u"case.bin"_qs));
    if (valid) {
        QCOMPARE(output, path(u"case_decrypted.bin"_qs));
        QCOMPARE(readFile(*output), message);
    } else {
        // An invalid case must give no path and leave the encrypted file alone in the folder:
        // neither part of an output nor a temporary file.
        QCOMPARE(output, std::nullopt);
        QCOMPARE(listing(), QStringList{u"case.bin"_qs});
    }
}

void TestEncryptionService::fileFailures_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("keyKind");
    QTest::addColumn<int>("outputKind");
    QTest::addColumn<bool>("succeeds");

    // The text has 23 bytes, which padding brings to 32, so with the vector the file has 48. The
    // cut lengths in the rows below are measured against this layout.
    const QByteArray letter = EncryptedFileWriter::fileContent(key16, iv, "a letter of some length");
    // One block whose plaintext ends in 0x00, which no padding allows.
    const QByteArray badPadding = iv + EncryptedFileWriter::encrypt(key16, iv, QByteArray(16, '\0')).left(16);
    // An empty text is padded with a whole block, so the file is the vector and one block, 32
    // bytes. That is the shortest file that can be decrypted.
    const QByteArray fullPaddingBlock = EncryptedFileWriter::fileContent(key16, iv, QByteArray());
    QCOMPARE(fullPaddingBlock.size(), 32);

    QTest::newRow("missing file") << false << QByteArray() << int(RightKey) << int(NoOutput) << false;
    QTest::newRow("0 bytes") << true << QByteArray() << int(RightKey) << int(NoOutput) << false;
    QTest::newRow("15 bytes") << true << letter.left(15) << int(RightKey) << int(NoOutput) << false;
    QTest::newRow("16 bytes, vector only")
        << true << letter.left(16) << int(RightKey) << int(NoOutput) << false;
    QTest::newRow("31 bytes") << true << letter.left(31) << int(RightKey) << int(NoOutput) << false;
    QTest::newRow("ciphertext of 17 bytes")
        << true << letter.left(33) << int(RightKey) << int(NoOutput) << false;
    QTest::newRow("ciphertext of 33 bytes")
        << true << letter + 'x' << int(RightKey) << int(NoOutput) << false;
    // The one block left is whole and decrypts to "a letter of some". Its last byte, 'e' (0x65),
    // is no padding length from 1 to 16, so only the padding check can notice the loss.
    QTest::newRow("ciphertext cut by a block")
        << true << letter.left(32) << int(RightKey) << int(NoOutput) << false;
    QTest::newRow("bad padding") << true << badPadding << int(RightKey) << int(NoOutput) << false;
    QTest::newRow("wrong key") << true << letter << int(WrongKey) << int(NoOutput) << false;
    QTest::newRow("no key") << true << letter << int(NoKey) << int(NoOutput) << false;
    QTest::newRow("20-byte key") << true << letter << int(KeyOf20Bytes) << int(NoOutput) << false;
    QTest::newRow("output path taken by a folder")
        << true << letter << int(RightKey) << int(FolderAtOutput) << false;
    // The next three rows fail for different reasons with an earlier output in place, which must
    // survive each time. Output that was written straight into the final file would already have
    // destroyed it when the padding is checked at the very end.
    QTest::newRow("existing output, bad padding")
        << true << badPadding << int(RightKey) << int(ExistingOutput) << false;
    QTest::newRow("existing output, wrong key")
        << true << letter << int(WrongKey) << int(ExistingOutput) << false;
    QTest::newRow("existing output, 33-byte ciphertext")
        << true << letter + 'x' << int(RightKey) << int(ExistingOutput) << false;
    QTest::newRow("existing output replaced")
        << true << letter << int(RightKey) << int(ExistingOutput) << true;
    QTest::newRow("one full padding block")
        << true << fullPaddingBlock << int(RightKey) << int(NoOutput) << true;
    // The new output is empty, so the 5000 earlier bytes must be gone completely; an empty result
    // is a success and not a reason to keep the old file.
    QTest::newRow("one full padding block replaces output")
        << true << fullPaddingBlock << int(RightKey) << int(ExistingOutput) << true;
    // The format has no check but the padding, so a wrong key that happens to pass it writes noise.
    QTest::newRow("wrong key passing the padding check")
        << true << letter << int(LuckyWrongKey) << int(NoOutput) << true;
}

void TestEncryptionService::fileFailures()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(int, keyKind);
    QFETCH(int, outputKind);
    QFETCH(bool, succeeds);

    const QString input = path(u"letter.txt"_qs);
    const QString output = path(u"letter_decrypted.txt"_qs);
    const QByteArray earlier = QByteArray(5000, 'e'); // longer than any new output
    if (present)
        QVERIFY(EncryptedFileWriter::writeFile(input, content));
    if (outputKind == ExistingOutput)
        QVERIFY(EncryptedFileWriter::writeFile(output, earlier));
    if (outputKind == FolderAtOutput)
        QVERIFY(QDir(_dir->path()).mkdir(u"letter_decrypted.txt"_qs));

    EncryptionService service;
    QByteArray key = key16;
    // The key is searched for this very content, since whether a wrong key passes the padding
    // check depends on the ciphertext.
    if (keyKind == WrongKey || keyKind == LuckyWrongKey)
        key = wrongKeyFor(content, keyKind == LuckyWrongKey);
    if (keyKind == KeyOf20Bytes)
        key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213");
    if (keyKind == KeyOf20Bytes)
        QVERIFY(!install(service, key)); // refused, so the service has no key at all
    else if (keyKind != NoKey)
        QVERIFY(install(service, key));

    const std::optional<QString> result = service.decryptFile(input);

    QStringList expected;
    if (present)
        expected << u"letter.txt"_qs;
    // The name is in the folder either because the decryption wrote it or because something stood
    // there before, so a failure with an earlier output still lists two entries.
    if (succeeds || outputKind != NoOutput)
        expected << u"letter_decrypted.txt"_qs;
    QCOMPARE(listing(), expected); // nothing else, no temporary file either
    if (succeeds) {
        QCOMPARE(result, output);
        // The reference decryption uses the same key as the service, so for the lucky wrong key
        // the expected bytes are the same noise. The rows that succeed all have 16-byte keys,
        // which the reference needs.
        QCOMPARE(readFile(output), *referenceDecrypt(key, content));
    } else {
        QCOMPARE(result, std::nullopt);
        if (outputKind == ExistingOutput)
            QCOMPARE(readFile(output), earlier);
        // The folder in the way must still be a folder: it may not be removed or replaced to make
        // room for the output.
        if (outputKind == FolderAtOutput)
            QVERIFY(QFileInfo(output).isDir());
    }
}

void TestEncryptionService::namesWhyNothingWasWritten_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("keyKind");
    QTest::addColumn<DecryptionFailure>("cause");

    const QByteArray letter = EncryptedFileWriter::fileContent(key16, iv, "a letter of some length");
    // Encrypting 16 zero bytes adds a whole block of padding. left(16) drops that block, so the
    // zero block is now the last one and is read as padding.
    const QByteArray badPadding = iv + EncryptedFileWriter::encrypt(key16, iv, QByteArray(16, '\0')).left(16);

    QTest::newRow("written") << true << letter << int(RightKey) << DecryptionFailure::None;
    QTest::newRow("missing file") << false << QByteArray() << int(RightKey)
                                  << DecryptionFailure::InputMissing;
    QTest::newRow("0 bytes") << true << QByteArray() << int(RightKey) << DecryptionFailure::TooShort;
    QTest::newRow("16 bytes, vector only")
        << true << letter.left(16) << int(RightKey) << DecryptionFailure::TooShort;
    // 31 bytes are still too short, because the least is 32: the vector and one block. From there
    // on the remainder decides: 33 bytes leave 17 of ciphertext, one more than a block, and the
    // cause changes to NotWholeBlocks.
    QTest::newRow("31 bytes") << true << letter.left(31) << int(RightKey) << DecryptionFailure::TooShort;
    QTest::newRow("ciphertext of 17 bytes")
        << true << letter.left(33) << int(RightKey) << DecryptionFailure::NotWholeBlocks;
    QTest::newRow("ciphertext of 33 bytes")
        << true << letter + 'x' << int(RightKey) << DecryptionFailure::NotWholeBlocks;
    QTest::newRow("ciphertext cut by a block")
        << true << letter.left(32) << int(RightKey) << DecryptionFailure::WrongKeyOrDamaged;
    QTest::newRow("bad padding") << true << badPadding << int(RightKey)
                                 << DecryptionFailure::WrongKeyOrDamaged;
    // A cut at a block boundary, bad padding and a wrong key share one cause, since all three show
    // up only as padding that does not fit.
    QTest::newRow("wrong key") << true << letter << int(WrongKey) << DecryptionFailure::WrongKeyOrDamaged;
    QTest::newRow("no key") << true << letter << int(NoKey) << DecryptionFailure::NoKey;
    // The refused key was never installed, so the cause is the same as with no key at all.
    QTest::newRow("20-byte key") << true << letter << int(KeyOf20Bytes) << DecryptionFailure::NoKey;
}

// The cause comes with every failure, so that the window can say what to do about it; a success
// has none.
void TestEncryptionService::namesWhyNothingWasWritten()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(int, keyKind);
    QFETCH(DecryptionFailure, cause);

    const QString input = path(u"letter.txt"_qs);
    if (present)
        QVERIFY(EncryptedFileWriter::writeFile(input, content));
    EncryptionService service;
    // The three conditions exclude one another. With NoKey none of them applies and the service
    // stays as it was constructed.
    if (keyKind == WrongKey)
        QVERIFY(install(service, wrongKeyFor(content, false)));
    if (keyKind == KeyOf20Bytes)
        QVERIFY(!install(service, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213")));
    if (keyKind == RightKey)
        QVERIFY(install(service, key16));

    // The overload with options returns an outcome that holds the cause as well as the path; the
    // one without returns only the optional path.
    const DecryptionOutcome outcome = service.decryptFile(input, DecryptionOptions());

    QCOMPARE(outcome.failure, cause);
    // A path is given exactly when there is no cause, and the file exists exactly then too, so a
    // caller may decide by either of the two.
    QCOMPARE(outcome.outputPath.has_value(), cause == DecryptionFailure::None);
    QCOMPARE(QFileInfo::exists(path(u"letter_decrypted.txt"_qs)), cause == DecryptionFailure::None);
}

void TestEncryptionService::refusesFolderAsInput()
{
    EncryptionService service;
    QVERIFY(install(service, key16));
    QVERIFY(QDir(_dir->path()).mkdir(u"folder.bin"_qs));
    // A folder can exist under the given path without being readable as a file, and an empty path
    // names nothing. Both must be refused without an output such as "folder_decrypted.bin".
    QCOMPARE(service.decryptFile(path(u"folder.bin"_qs)), std::nullopt);
    QCOMPARE(service.decryptFile(QString()), std::nullopt);
    QCOMPARE(listing(), QStringList{u"folder.bin"_qs});
}

void TestEncryptionService::namesOutput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("extension") << u"letter.txt"_qs << u"letter_decrypted.txt"_qs;
    // The suffix goes before the last dot only, so "archive.tar.gz" keeps ".gz" as its extension
    // and ".tar" stays in the stem.
    QTest::newRow("last dot of the name") << u"archive.tar.gz"_qs << u"archive.tar_decrypted.gz"_qs;
    QTest::newRow("no dot") << u"report"_qs << u"report_decrypted"_qs;
    // The last dot of the whole path lies in the folder "v1.2". A search that did not stop at the
    // separator would put the suffix into the folder's name.
    QTest::newRow("dot only in the folder") << u"v1.2/report"_qs << u"v1.2/report_decrypted"_qs;
    QTest::newRow("dots in folder and name") << u"v1.2/letter.txt"_qs << u"v1.2/letter_decrypted.txt"_qs;
    // A leading dot counts as the last dot like any other, so the stem is empty and the name
    // starts with the suffix.
    QTest::newRow("leading dot") << u".hidden"_qs << u"_decrypted.hidden"_qs;
    QTest::newRow("trailing dot") << u"name."_qs << u"name_decrypted."_qs;
    QTest::newRow("already decrypted") << u"a_decrypted.txt"_qs << u"a_decrypted_decrypted.txt"_qs;
    QTest::newRow("non-ASCII name") << u"信件.文本"_qs << u"信件_decrypted.文本"_qs;
}

void TestEncryptionService::namesOutput()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
#ifdef Q_OS_WIN
    if (input.endsWith(u'.'))
        QSKIP("Windows drops a trailing dot from every file name, so no such file exists there");
#endif

    // Taken from the full input path because some rows have a folder of their own; that folder has
    // to exist before the encrypted file can be written.
    const QString folder = QFileInfo(path(input)).path();
    QVERIFY(QDir().mkpath(folder));
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY(
        EncryptedFileWriter::writeFile(path(input), EncryptedFileWriter::fileContent(key16, iv, "named")));

    EncryptionService service;
    QVERIFY(install(service, key16));
    QCOMPARE(service.decryptFile(path(input)), path(output));
    QCOMPARE(readFile(path(output)), QByteArray("named"));
    // The folder may gain exactly two entries, the encrypted file and the output. Sorting brings
    // them into the order of the listing, which is by name.
    QStringList expected = before + QStringList{QFileInfo(input).fileName(), QFileInfo(output).fileName()};
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             expected);
}

void TestEncryptionService::streamsAcrossBlocks_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<qint64>("size");
    const qint64 mebibyte = 1 << 20;
    // Padding always adds 1 to 16 bytes, so 0 and 15 bytes give one block of ciphertext, 16 and 17
    // give two. These are the cases where the last block is all padding, nearly all text, or just
    // begun.
    QTest::newRow("empty") << key16 << qint64(0);
    QTest::newRow("1 byte") << key24 << qint64(1);
    QTest::newRow("15 bytes") << key32 << qint64(15);
    QTest::newRow("16 bytes") << key16 << qint64(16);
    QTest::newRow("17 bytes") << key24 << qint64(17);
    // The sizes around 1 MiB put each boundary on that mark in turn. A text of 1 MiB - 17 gives a
    // file of exactly 1 MiB with the vector; 1 MiB - 16 gives exactly 1 MiB of ciphertext with a
    // last block of pure padding; 1 MiB and 1 MiB + 1 both need one block more.
    QTest::newRow("1 MiB - 17") << key32 << mebibyte - 17;
    QTest::newRow("1 MiB - 16") << key16 << mebibyte - 16;
    QTest::newRow("1 MiB - 1") << key24 << mebibyte - 1;
    QTest::newRow("1 MiB") << key32 << mebibyte;
    QTest::newRow("1 MiB + 1") << key16 << mebibyte + 1;
    QTest::newRow("3 MiB + 5") << key32 << 3 * mebibyte + 5;
}

void TestEncryptionService::streamsAcrossBlocks()
{
    QFETCH(QByteArray, key);
    QFETCH(qint64, size);

    QVERIFY(EncryptedFileWriter::writeLargeFile(path(u"stream.bin"_qs), key, iv, size));
    EncryptionService service;
    QVERIFY(install(service, key));
    QCOMPARE(service.decryptFile(path(u"stream.bin"_qs)), path(u"stream_decrypted.bin"_qs));

    const QByteArray plain = readFile(path(u"stream_decrypted.bin"_qs));
    QCOMPARE(plain.size(), size);
    // The array starts without defined contents, and the loop sets every byte. plaintextByte gives
    // the byte for an offset, so the expected text can be rebuilt here without keeping what the
    // writer encrypted.
    QByteArray expected(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        expected[i] = EncryptedFileWriter::plaintextByte(i);
    QVERIFY(plain == expected);
}

void TestEncryptionService::decryptsIntoAnotherFolder_data()
{
    QTest::addColumn<QString>("input");  // in the folder "source"
    QTest::addColumn<QString>("folder"); // as handed to the decryption
    QTest::addColumn<QString>("output");

    QTest::newRow("extension") << u"letter.txt"_qs << u"elsewhere"_qs << u"letter_decrypted.txt"_qs;
    QTest::newRow("last dot of the name")
        << u"archive.tar.gz"_qs << u"elsewhere"_qs << u"archive.tar_decrypted.gz"_qs;
    QTest::newRow("no dot") << u"report"_qs << u"elsewhere"_qs << u"report_decrypted"_qs;
    QTest::newRow("dots in the chosen folder only") << u"report"_qs << u"v1.2"_qs << u"report_decrypted"_qs;
    // The trailing separator must not end up twice in the returned path, nor make the folder a
    // different one.
    QTest::newRow("chosen folder ending in a separator")
        << u"letter.txt"_qs << u"elsewhere/"_qs << u"letter_decrypted.txt"_qs;
    // Choosing the folder the file is in already must give the same result as choosing none.
    QTest::newRow("the file's own folder chosen")
        << u"letter.txt"_qs << u"source"_qs << u"letter_decrypted.txt"_qs;
}

// The output takes its name from the encrypted file and goes into the folder given, and nothing is
// written beside the encrypted file: no output, no temporary file.
void TestEncryptionService::decryptsIntoAnotherFolder()
{
    QFETCH(QString, input);
    QFETCH(QString, folder);
    QFETCH(QString, output);

    QVERIFY(QDir(_dir->path()).mkdir(u"source"_qs));
    // mkpath also succeeds when the folder exists, as it does in the row that chooses "source".
    QVERIFY(QDir().mkpath(path(folder)));
    QVERIFY(EncryptedFileWriter::writeFile(path(u"source/"_qs + input),
                                           EncryptedFileWriter::fileContent(key16, iv, "moved out")));
    EncryptionService service;
    QVERIFY(install(service, key16));
    DecryptionOptions options;
    options.outputFolder = path(folder);

    const DecryptionOutcome outcome = service.decryptFile(path(u"source/"_qs + input), options);

    // cleanPath drops a trailing separator, so "elsewhere/" is expected back as "elsewhere",
    // followed by one slash and the name.
    const QString chosen = QDir::cleanPath(path(folder));
    QCOMPARE(outcome.failure, DecryptionFailure::None);
    QCOMPARE(outcome.outputPath, chosen + u'/' + output);
    QCOMPARE(readFile(*outcome.outputPath), QByteArray("moved out"));
    QStringList inChosen{output};
    // If both paths name the same folder, the encrypted file is listed there next to the output.
    // Otherwise the output must be alone in the chosen folder.
    if (QFileInfo(chosen) == QFileInfo(path(u"source"_qs)))
        inChosen << input;
    inChosen.sort();
    QCOMPARE(listing(folder), inChosen);
    // One entry means the folders differ, and then the encrypted file must still be the only thing
    // in its own.
    if (inChosen.size() == 1)
        QCOMPARE(listing(u"source"_qs), QStringList{input});
}

void TestEncryptionService::anotherFolderRefuses_data()
{
    QTest::addColumn<ChosenFolder>("chosen");
    QTest::addColumn<DecryptionFailure>("cause");

    QTest::newRow("read-only") << ChosenFolder::ReadOnly << DecryptionFailure::NoPermission;
    QTest::newRow("full") << ChosenFolder::Full << DecryptionFailure::DiskFull;
    // A folder that is gone is not created again, and a file in its place is not replaced; both
    // are reported as a failed write.
    QTest::newRow("gone since it was chosen") << ChosenFolder::Missing << DecryptionFailure::WriteFailed;
    QTest::newRow("a file, not a folder") << ChosenFolder::File << DecryptionFailure::WriteFailed;
}

// A folder chosen as the way out can fail as the file's own can, with the same causes, and leaves
// no trace in either folder.
void TestEncryptionService::anotherFolderRefuses()
{
    QFETCH(ChosenFolder, chosen);
    QFETCH(DecryptionFailure, cause);

    const QString folder = path(u"elsewhere"_qs);
    QVERIFY(QDir(_dir->path()).mkdir(u"source"_qs));
    const QString input = path(u"source/letter.bin"_qs);
    // Larger than the full folder's file system, which still has room for a temporary file.
    QVERIFY(EncryptedFileWriter::writeLargeFile(input, key16, iv, 2 << 20));
#ifdef Q_OS_LINUX
    // Stays empty unless a file system is really mounted, and the guard below uses that to decide
    // whether permissions have to be put back.
    std::optional<ScratchDisk> disk;
    if (chosen == ChosenFolder::Full || (chosen == ChosenFolder::ReadOnly && ::geteuid() == 0)) {
        // Root writes into any folder; only a file system mounted read-only refuses it.
        QVERIFY(QDir().mkdir(folder));
        // The disk holds 1 MiB and the input about 2 MiB, so the space runs out partway through
        // the output and not when it is opened.
        disk.emplace(folder, 1 << 20);
        if (!disk->isMounted())
            QSKIP("needs root, and the right to mount a file system");
        if (chosen == ChosenFolder::ReadOnly)
            QVERIFY(disk->makeReadOnly());
    } else if (chosen == ChosenFolder::ReadOnly) {
        // Without root, the permission bits are enough. Reading and entering stay allowed, since
        // the listing at the end needs them, and only writing is taken away.
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    // Runs on every way out, a failed comparison included. Entries of a folder without write
    // permission cannot be deleted, so anything left there would otherwise get in the way of
    // removing the temporary folder.
    const auto writableAgain = qScopeGuard([&] {
        if (chosen == ChosenFolder::ReadOnly && !disk)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
#else
    if (chosen == ChosenFolder::ReadOnly || chosen == ChosenFolder::Full)
        QSKIP("made with Linux means: a small file system, a read-only mount");
#endif
    if (chosen == ChosenFolder::File)
        QVERIFY(EncryptedFileWriter::writeFile(folder, "a file"));
    EncryptionService service;
    QVERIFY(install(service, key16));
    DecryptionOptions options;
    options.outputFolder = folder;

    const DecryptionOutcome outcome = service.decryptFile(input, options);

    QCOMPARE(outcome.failure, cause);
    QCOMPARE(outcome.outputPath, std::nullopt);
    // Only the encrypted file is left here: the service must not fall back to the file's own
    // folder when the chosen one refuses.
    QCOMPARE(listing(u"source"_qs), QStringList{u"letter.bin"_qs});
    // Each kind of folder has its own sign of being untouched: the file keeps its bytes, the full
    // or read-only folder is empty again, and the missing one has not been created.
    if (chosen == ChosenFolder::File)
        QCOMPARE(readFile(folder), QByteArray("a file"));
    else if (chosen != ChosenFolder::Missing)
        QCOMPARE(listing(u"elsewhere"_qs), QStringList());
    else
        QVERIFY(!QFileInfo::exists(folder));
}

void TestEncryptionService::earlierOutputKeptFromWhatAWrongKeyGives_data()
{
    QTest::addColumn<QString>("earlier"); // what stands at the output's name: "none" or a kind
    QTest::addColumn<QString>("md5");     // the value given: "none", "right" or "wrong"
    QTest::addColumn<QString>("plaintext");
    QTest::addColumn<DecryptionFailure>("cause");

    const auto written = DecryptionFailure::None;
    // Qt Test turns the plain literals into QString, the type of the first three columns.
    QTest::newRow("earlier output, MD5 refuted") << "text"
                                                 << "wrong"
                                                 << "text" << DecryptionFailure::KeptEarlierOutput;
    // The output would also look random, yet the expected cause is the one for the refuted MD5: a
    // value given by the user decides before the look of the bytes.
    QTest::newRow("earlier random output, MD5 refuted") << "random"
                                                        << "wrong"
                                                        << "random" << DecryptionFailure::KeptEarlierOutput;
    QTest::newRow("no earlier output, MD5 refuted: written as before") << "none"
                                                                       << "wrong"
                                                                       << "text" << written;
    // A matching MD5 proves the key right, so even bytes that look random may replace an earlier
    // text.
    QTest::newRow("earlier output, MD5 matches") << "text"
                                                 << "right"
                                                 << "random" << written;
    QTest::newRow("earlier output, no MD5 value") << "text"
                                                  << "none"
                                                  << "text" << written;
    // Without a value, the first bytes tell: random ones are what a wrong key gives.
    QTest::newRow("earlier text, random now") << "text"
                                              << "none"
                                              << "random" << DecryptionFailure::KeptEarlierOutputLooksRandom;
    // Where the earlier output looks random itself, random bytes are no sign of a wrong key, and
    // the replacement goes ahead.
    QTest::newRow("earlier random, random now: replaced as before") << "random"
                                                                    << "none"
                                                                    << "random" << written;
    QTest::newRow("no earlier output, random now") << "none"
                                                   << "none"
                                                   << "random" << written;
    // Seven bytes are too few to call random, and without evidence the earlier output is replaced
    // as usual.
    QTest::newRow("earlier text, too few bytes now to tell") << "text"
                                                             << "none"
                                                             << "short random" << written;
}

// What a wrong key gives never takes the place of an earlier output that what the user typed does
// not refute: nothing is written, the temporary file goes, and the cause says so.
void TestEncryptionService::earlierOutputKeptFromWhatAWrongKeyGives()
{
    QFETCH(QString, earlier);
    QFETCH(QString, md5);
    QFETCH(QString, plaintext);
    QFETCH(DecryptionFailure, cause);

    const QString input = path(u"letter.txt"_qs);
    const QString output = path(u"letter_decrypted.txt"_qs);
    // The bytes are made once and kept, because the encrypted file, the digest and the final
    // comparison must all refer to the same random bytes.
    const QByteArray decrypted = bytesOfKind(plaintext);
    QVERIFY(EncryptedFileWriter::writeFile(input, EncryptedFileWriter::fileContent(key16, iv, decrypted)));
    const QByteArray earlierBytes = bytesOfKind(earlier);
    // Asks for the kind and not for empty bytes, so that "none" leaves no file at all in place of
    // an empty one.
    if (earlier != u"none")
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierBytes));
    EncryptionService service;
    QVERIFY(install(service, key16));
    DecryptionOptions options;
    // The option takes the raw digest and not its hex text. With "none" it stays empty, which
    // stands for no value given.
    if (md5 == u"right")
        options.expectedMd5 = QCryptographicHash::hash(decrypted, QCryptographicHash::Md5);
    else if (md5 == u"wrong")
        options.expectedMd5 = QCryptographicHash::hash("something else", QCryptographicHash::Md5);

    const DecryptionOutcome outcome = service.decryptFile(input, options);

    QCOMPARE(outcome.failure, cause);
    // The same two names are expected in every row: an output is kept only where one stood before,
    // and in the other rows a new one is written. What the file contains is checked separately for
    // each case.
    QCOMPARE(listing(), (QStringList{u"letter.txt"_qs, u"letter_decrypted.txt"_qs})); // no temporary file
    if (cause == DecryptionFailure::None) {
        QCOMPARE(outcome.outputPath, output);
        QCOMPARE(readFile(output), decrypted);
    } else {
        QCOMPARE(outcome.outputPath, std::nullopt);
        QCOMPARE(readFile(output), earlierBytes);
    }
    // The digest and the first bytes' evidence are given as for any decryption that passed the
    // padding.
    if (!options.expectedMd5.isEmpty())
        QCOMPARE(outcome.decryptedMd5, QCryptographicHash::hash(decrypted, QCryptographicHash::Md5));
    // Holds for refused rows too, since the evidence describes what was decrypted and not what was
    // written. It is missing only for the seven-byte text, and a missing value must not be read as
    // "not random".
    QCOMPARE(outcome.content.has_value(), plaintext != u"short random"); // too few bytes to tell
    if (outcome.content)
        QCOMPARE(outcome.content->looksRandom(), plaintext == u"random");
}

// Supplies a main without a GUI application, so the tests need no display. The .moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestEncryptionService)
#include "test_encryption_service.moc"
