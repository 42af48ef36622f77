#include "controllers/decrypt_controller.h"

#include "services/secure_memory.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>

namespace {

constexpr int kShareFieldCount = 3;
constexpr int kMinimumShares = 3;

QStringList emptyShares()
{
    return QStringList(kShareFieldCount, QString());
}

// The text of an error nobody planned for, shown after the fixed prefix of the failed operation.
// QtConcurrent wraps anything a worker throws into QUnhandledException; the user wants the
// original cause, not the wrapper.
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
        return QStringLiteral("未知错误");
    }
}

} // namespace

DecryptController::DecryptController(QObject *parent) : QObject(parent), _keyShares(emptyShares()) {}

// A running decryption works on its own copies of the service and the path, and its result only
// comes back through a watcher owned by this object; destroying the controller drops that watcher,
// which cancels the future handed out by decrypt().
DecryptController::~DecryptController()
{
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

void DecryptController::updateKeyShare(int index, const QString &text)
{
    // The screen has exactly three share fields; any other index is a caller's slip that must not
    // grow the list or touch memory outside it.
    if (index < 0 || index >= _keyShares.size())
        return;
    _keyShares[index] = text;
    emit changed();
}

void DecryptController::setFilePath(const QString &path)
{
    _filePath = path;
    emit changed();
}

void DecryptController::setSecretId(const QString &text)
{
    // The secret ID only helps the user find the right file; it plays no part in recovery.
    Q_UNUSED(text);
    emit changed();
}

bool DecryptController::restoreKey()
{
    _errorMessage.reset();
    bool restored = false;
    try {
        restored = _restoreFromShares();
    } catch (...) {
        _errorMessage = QStringLiteral("密钥重组错误: ") + unexpectedErrorText(std::current_exception());
        restored = false;
    }
    emit changed();

    // Shares are forgotten after every attempt so they stay in memory no longer than needed;
    // the fields on screen keep their text for another try.
    _forgetShares();
    emit changed();
    return restored;
}

bool DecryptController::_restoreFromShares()
{
    QStringList shares;
    for (const QString &share : std::as_const(_keyShares)) {
        if (!share.isEmpty())
            shares.append(share);
    }
    if (shares.size() < kMinimumShares) {
        _errorMessage = QStringLiteral("密钥重组失败：需要至少3个有效的密钥分片，当前只有 ") +
                        QString::number(shares.size()) + QStringLiteral(" 个");
        return false;
    }
    if (!_encryptionService.restoreKeyFromShares(shares)) {
        _errorMessage = QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");
        return false;
    }
    if (_restoredKey)
        wipe(*_restoredKey);
    _restoredKey = _encryptionService.restoredSecret();
    return true;
}

QFuture<bool> DecryptController::decrypt()
{
    if (!_filePath) {
        _errorMessage = QStringLiteral("请先选择加密文件");
        emit changed();
        return QtFuture::makeReadyFuture(false);
    }
    if (!_restoredKey) {
        _errorMessage = QStringLiteral("请先点击\"重组密钥\"按钮进行密钥重组");
        emit changed();
        return QtFuture::makeReadyFuture(false);
    }

    _isDecrypting = true;
    _successMessage.reset();
    emit changed();

    // The worker gets copies taken now, so a key restored or a file chosen while it runs only
    // affects the next decryption.
    QFuture<std::optional<QString>> work = QtConcurrent::run(
        [service = _encryptionService, path = *_filePath] { return service.decryptFile(path); });

    // The promise lives in the watcher's connection: if this controller dies first, the watcher
    // and the connection go with it, and the promise's destructor cancels the caller's future.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> outcome = promise->future();

    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise] {
        const bool decrypted = _finishDecryption(watcher->future());
        watcher->deleteLater();
        promise->addResult(decrypted);
        promise->finish();
    });
    watcher->setFuture(work);
    return outcome;
}

bool DecryptController::_finishDecryption(const QFuture<std::optional<QString>> &work)
{
    bool decrypted = false;
    try {
        const std::optional<QString> outputPath = work.result();
        if (outputPath) {
            _errorMessage.reset();
            _progress = 1.0;
            _successMessage = QStringLiteral("解密完成！\n输出文件：") + *outputPath;
            decrypted = true;
        } else {
            _errorMessage = QStringLiteral("解密失败");
            _successMessage.reset();
        }
    } catch (...) {
        _errorMessage = QStringLiteral("解密过程出错: ") + unexpectedErrorText(std::current_exception());
        _successMessage.reset();
        decrypted = false;
    }
    emit changed();

    _isDecrypting = false;
    emit changed();
    return decrypted;
}
