#include "controllers/decrypt_controller.h"

#include "common/ascii_digits.h"
#include "common/recovery_rules.h"
#include "common/secure_memory.h"
#include "controllers/share_fault_texts.h"
#include "services/encryption_service.h"
#include "services/file_names.h"
#include "services/share_check.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

namespace {

constexpr int shareFieldCount = minimumShares;

QStringList emptyShares()
{
    return QStringList(shareFieldCount, QString());
}

// The text of an error nobody planned for, shown after the fixed prefix of the failed operation;
// empty when the error carries none. QtConcurrent wraps anything a worker throws into
// QUnhandledException; the user wants the original cause, not the wrapper.
QString unexpectedErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            return unexpectedErrorText(wrapped.exception());
        return QString::fromUtf8(wrapped.what());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

QString shownUnexpectedError(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}

// The 16 bytes of a whole MD5 in hexadecimal, or nothing when the text is anything else.
QByteArray md5Of(const QString &text)
{
    if (text.size() != md5HexLength || !std::all_of(text.cbegin(), text.cend(), isHexDigit))
        return {};
    return QByteArray::fromHex(text.toLatin1());
}

// The decrypted bytes are what the user is after, so a match with them comes first; the encrypted
// file can only be judged once it was read whole.
Md5Verdict verdictOf(const QByteArray &expected, const DecryptionOutcome &outcome)
{
    if (expected.isEmpty())
        return Md5Verdict::None;
    if (!outcome.decryptedMd5.isEmpty() && outcome.decryptedMd5 == expected)
        return Md5Verdict::MatchesDecryptedFile;
    // An intact file that the key did not open: nothing is left to blame but the key.
    if (!outcome.encryptedMd5.isEmpty() && outcome.encryptedMd5 == expected)
        return outcome.failure == DecryptionFailure::WrongKeyOrDamaged
                   ? Md5Verdict::MatchesEncryptedFileKeyWrong
                   : Md5Verdict::MatchesEncryptedFile;
    if (outcome.encryptedMd5.isEmpty())
        return Md5Verdict::None;
    return Md5Verdict::Mismatch;
}

} // namespace

struct DecryptController::Core
{
    // Its own thread, so that nothing else queued in the program can hold a decryption up.
    QThreadPool pool;
    EncryptionService service;
    QFuture<DecryptionOutcome> running; // waited for when the controller goes
    // What reading each field's text alone found at the last failed restoration, until the field
    // is edited: the reason stays beside the text it was found in.
    std::array<std::optional<ShareVerdict>, shareFieldCount> read;
};

DecryptController::DecryptController(QObject *parent)
    : QObject(parent), _core(std::make_unique<Core>()), _keyShares(emptyShares())
{}

// A running decryption works on its own copies of the service and the path, and its result only
// comes back through a watcher owned by this object; destroying the controller drops that watcher,
// which cancels the future handed out by decrypt(). The controller ends with the window, and so
// does the program: the decryption is stopped (it checks between blocks, so this takes
// milliseconds), its temporary file removed and an existing output left as it was, instead of a
// process without a window that writes the output later.
DecryptController::~DecryptController()
{
    _stopDecryption.request_stop();
    _core->running.waitForFinished();
    _forgetShares();
    if (_restoredKey)
        wipe(*_restoredKey);
}

// Overwrites the share texts this controller alone holds; a text still shared with a field on screen
// is left to its owner.
void DecryptController::_forgetShares()
{
    for (QString &share : _keyShares)
        wipe(share);
    _keyShares = emptyShares();
}

std::optional<QString> DecryptController::filePath() const
{
    return _filePath;
}

QList<FailedKey> DecryptController::failedKeys() const
{
    return _failedKeys;
}

std::optional<QString> DecryptController::restoredKey() const
{
    return _restoredKey;
}

bool DecryptController::isDecrypting() const
{
    return _isDecrypting;
}

double DecryptController::progress() const
{
    return _progress;
}

std::optional<QString> DecryptController::errorMessage() const
{
    return _errorMessage;
}

std::optional<QString> DecryptController::successMessage() const
{
    return _successMessage;
}

ErrorKind DecryptController::errorKind() const
{
    return _errorKind;
}

DecryptionFailure DecryptController::decryptionCause() const
{
    return _decryptionCause;
}

int DecryptController::givenShareCount() const
{
    return _givenShareCount;
}

QString DecryptController::unexpectedError() const
{
    return _unexpectedError;
}

std::optional<QString> DecryptController::outputPath() const
{
    return _outputPath;
}

std::optional<QString> DecryptController::movedOutputPath() const
{
    return _movedOutputPath;
}

bool DecryptController::outputLooksRandom() const
{
    return _outputLooksRandom;
}

// The message and its kind always change together; the details belong to the message they were
// set with, so they go with it.
void DecryptController::_setError(ErrorKind kind, const QString &message)
{
    _clearError();
    _errorKind = kind;
    _errorMessage = message;
}

void DecryptController::_clearError()
{
    _errorMessage.reset();
    _errorKind = ErrorKind::None;
    _decryptionCause = DecryptionFailure::None;
    _movedOutputPath.reset();
    _givenShareCount = 0;
    _unexpectedError.clear();
}

QString DecryptController::shareFault(int field, const AppLocalizations &texts) const
{
    if (field < 0 || field >= shareFieldCount || !_core->read[field])
        return {};
    return ShareFaultTexts::unreadableText(texts, *_core->read[field]).value_or(QString());
}

void DecryptController::updateKeyShare(int index, const QString &text)
{
    // The screen has exactly three share fields; any other index is a caller's slip that must not
    // grow the list or touch memory outside it.
    if (index < 0 || index >= _keyShares.size())
        return;
    _keyShares[index] = text;
    _core->read[index].reset();
    emit changed();
}

void DecryptController::setFilePath(const QString &path)
{
    // A name that is not valid UTF-8 reaches the program with U+FFFD in it; the file is found by
    // its bytes, which then go through to the output's name.
    _filePath = FileNames::resolveChosen(path);
    _outputLooksRandom = false;
    // The verdict spoke of the last decryption's file and key; beside another file it would mislead.
    _md5Verdict = Md5Verdict::None;
    emit changed();
}

void DecryptController::setSecretId(const QString &text)
{
    // The secret ID plays no part in restoration or decryption; a whole MD5 in it is compared with
    // the files afterwards. A verdict belongs to the text it was made for, so an edit clears it.
    _secretId = text;
    _md5Verdict = Md5Verdict::None;
    emit changed();
}

Md5Verdict DecryptController::md5Verdict() const
{
    return _md5Verdict;
}

int DecryptController::md5Digits() const
{
    return int(_secretId.size());
}

bool DecryptController::restoreKey()
{
    _clearError();
    bool restored = false;
    try {
        _readSharesAlone();
        restored = _restoreFromShares();
    } catch (...) {
        const QString error = unexpectedErrorText(std::current_exception());
        _setError(ErrorKind::RestorationError,
                  QStringLiteral("密钥重组错误: ") + shownUnexpectedError(error));
        _unexpectedError = error;
        restored = false;
    }
    if (restored)
        _core->read.fill(std::nullopt);
    emit changed();

    // Shares are forgotten after every attempt so they stay in memory no longer than needed;
    // the fields on screen keep their text for another try.
    _forgetShares();
    emit changed();
    return restored;
}

// The fixed message says only that the shares may be wrong; each text is read alone, as the Key
// Test Tool reads it, so that the window can say which is no share and why. A field the user did
// not edit since the last attempt has reached the controller empty, as the shares are forgotten
// after each one, and keeps what was found of its unchanged text then.
void DecryptController::_readSharesAlone()
{
    for (int field = 0; field < shareFieldCount; ++field) {
        if (!_keyShares[field].isEmpty())
            _core->read[field] = readAlone(_keyShares[field]);
    }
}

bool DecryptController::_restoreFromShares()
{
    QStringList shares;
    for (const QString &share : std::as_const(_keyShares)) {
        if (!share.isEmpty())
            shares.append(share);
    }
    if (shares.size() < minimumShares) {
        _setError(ErrorKind::TooFewShares,
                  QStringLiteral("密钥重组失败：需要至少%1个有效的密钥分片，当前只有 %2 个")
                      .arg(minimumShares)
                      .arg(shares.size()));
        _givenShareCount = int(shares.size());
        return false;
    }
    if (!_core->service.restoreKeyFromShares(shares)) {
        _setError(ErrorKind::RestorationFailed, QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误"));
        return false;
    }
    if (_restoredKey)
        wipe(*_restoredKey);
    _restoredKey = _core->service.restoredSecret();
    _md5Verdict = Md5Verdict::None;
    return true;
}

QFuture<bool> DecryptController::decrypt()
{
    return _decrypt(QString());
}

QFuture<bool> DecryptController::decryptInto(const QString &folder)
{
    // A folder whose name is not valid UTF-8 comes from the dialog with U+FFFD in it, and is found
    // by its bytes as the chosen file is.
    return _decrypt(folder.isEmpty() ? folder : FileNames::resolveChosen(folder));
}

QFuture<bool> DecryptController::_decrypt(const QString &outputFolder)
{
    if (!_filePath) {
        _setError(ErrorKind::NoFileChosen, QStringLiteral("请先选择加密文件"));
        emit changed();
        return QtFuture::makeReadyFuture(false);
    }
    if (!_restoredKey) {
        _setError(ErrorKind::NoKeyRestored, QStringLiteral("请先点击\"重组密钥\"按钮进行密钥重组"));
        emit changed();
        return QtFuture::makeReadyFuture(false);
    }

    _isDecrypting = true;
    _successMessage.reset();
    _outputPath.reset();
    _outputLooksRandom = false;
    // The worker gets copies taken now, so a key restored, a file chosen or an MD5 typed while it
    // runs only affects the next decryption.
    const QByteArray expectedMd5 = md5Of(_secretId);
    // A part of an MD5 cannot be compared, but the decryption goes ahead all the same; the user is
    // told at once why no verdict will come, until the field is edited.
    _md5Verdict = expectedMd5.isEmpty() && !_secretId.isEmpty() ? Md5Verdict::Incomplete : Md5Verdict::None;
    emit changed();

    DecryptionOptions options;
    options.expectedMd5 = expectedMd5;
    options.stop = _stopDecryption.get_token();
    options.outputFolder = outputFolder;
    QFuture<DecryptionOutcome> work =
        QtConcurrent::run(&_core->pool, [service = _core->service, path = *_filePath, options] {
            return service.decryptFile(path, options);
        });
    _core->running = work;

    // The promise lives in the watcher's connection: if this controller dies first, the watcher
    // and the connection go with it, and the promise's destructor cancels the caller's future.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> outcome = promise->future();

    auto *watcher = new QFutureWatcher<DecryptionOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, promise, expectedMd5, secretId = _secretId,
             fingerprint = _core->service.keyFingerprint().value_or(QString())] {
                // An MD5 edited meanwhile is not the one compared: no verdict then.
                const bool decrypted = _finishDecryption(
                    watcher->future(), secretId == _secretId ? expectedMd5 : QByteArray(), fingerprint);
                watcher->deleteLater();
                promise->addResult(decrypted);
                promise->finish();
            });
    watcher->setFuture(work);
    return outcome;
}

// What a decryption says of its key on the file it read: one that the padding or the MD5 value
// refuted failed on it, one that opened it did not (a damaged copy put right at the same path is
// another file, and so is the same file written anew). Any other end says nothing of the key.
void DecryptController::_judgeKey(const DecryptionOutcome &outcome, const QByteArray &expectedMd5,
                                  const QString &keyFingerprint)
{
    if (keyFingerprint.isEmpty() || !outcome.inputIdentity)
        return;
    const FailedKey tried{keyFingerprint, *outcome.inputIdentity};
    const bool md5Refuted =
        !expectedMd5.isEmpty() && !outcome.decryptedMd5.isEmpty() && outcome.decryptedMd5 != expectedMd5;
    // What came out looking random where the earlier output of this file did not is what a wrong
    // key that passed the padding gives (one in 256): the key failed on it too.
    if (outcome.failure == DecryptionFailure::WrongKeyOrDamaged ||
        outcome.failure == DecryptionFailure::KeptEarlierOutputLooksRandom || md5Refuted) {
        _failedKeys.removeOne(tried);
        _failedKeys.append(tried);
        if (_failedKeys.size() > maximumFailedKeys)
            _failedKeys.removeFirst();
    } else if (outcome.failure == DecryptionFailure::None) {
        _failedKeys.removeOne(tried);
    }
}

bool DecryptController::_finishDecryption(const QFuture<DecryptionOutcome> &work,
                                          const QByteArray &expectedMd5, const QString &keyFingerprint)
{
    bool decrypted = false;
    try {
        const DecryptionOutcome outcome = work.result();
        const std::optional<QString> &outputPath = outcome.outputPath;
        // Without a whole MD5 the verdict stays as the start left it: none, or an incomplete one
        // that an edit since has taken away.
        if (!expectedMd5.isEmpty())
            _md5Verdict = verdictOf(expectedMd5, outcome);
        _judgeKey(outcome, expectedMd5, keyFingerprint);
        if (outputPath) {
            _clearError();
            _progress = 1.0;
            _successMessage = QStringLiteral("解密完成！\n输出文件：") + *outputPath;
            _outputPath = outputPath;
            // With an MD5 value its verdict says more; the worker digests only when one was given.
            _outputLooksRandom =
                outcome.decryptedMd5.isEmpty() && outcome.content && outcome.content->looksRandom();
            decrypted = true;
        } else {
            _setError(ErrorKind::DecryptionFailed, QStringLiteral("解密失败"));
            _decryptionCause = outcome.failure;
            _movedOutputPath = outcome.movedOutputPath;
            _successMessage.reset();
        }
    } catch (...) {
        const QString error = unexpectedErrorText(std::current_exception());
        _setError(ErrorKind::DecryptionError, QStringLiteral("解密过程出错: ") + shownUnexpectedError(error));
        _unexpectedError = error;
        _decryptionCause = DecryptionFailure::Unexpected;
        _successMessage.reset();
        decrypted = false;
    }
    emit changed();

    _isDecrypting = false;
    emit changed();
    return decrypted;
}
