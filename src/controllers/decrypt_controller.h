#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

struct DecryptionOutcome;

// What the MD5 field says of the last decryption, when it held a whole MD5 (32 hexadecimal digits)
// as the decryption started.
enum class Md5Verdict {
    None,                 // no whole MD5 in the field, or nothing to compare it with
    MatchesDecryptedFile, // the digest of the decrypted bytes
    MatchesEncryptedFile, // the digest of the encrypted file
    Mismatch,             // neither: the file may be damaged, or the key wrong
};

// Everything the home screen shows about a recovery. The screen calls the operations and
// rebuilds from the accessors whenever changed() fires. Messages are Chinese in every locale.
class DecryptController : public QObject
{
    Q_OBJECT

public:
    explicit DecryptController(QObject *parent = nullptr);
    ~DecryptController() override;

    std::optional<QString> filePath() const;
    std::optional<QString> restoredKey() const;
    bool isDecrypting() const;
    double progress() const;
    std::optional<QString> errorMessage() const;
    std::optional<QString> successMessage() const;
    Md5Verdict md5Verdict() const;

    void updateKeyShare(int index, const QString &text);
    void setFilePath(const QString &path);
    void setSecretId(const QString &text);
    bool restoreKey();
    QFuture<bool> decrypt();

signals:
    void changed();

private:
    // Sets the restoration's error message on failure; may throw on an unexpected error.
    bool _restoreFromShares();
    // Applies a finished decryption to the state, on the UI thread.
    bool _finishDecryption(const QFuture<DecryptionOutcome> &work, const QByteArray &expectedMd5);
    void _forgetShares();

    // The recovery core's side: the service that holds the key, and the decryption on a worker.
    struct Core;
    std::unique_ptr<Core> _core;
    std::optional<QString> _filePath;
    QStringList _keyShares; // one entry per share field
    std::optional<QString> _restoredKey;
    bool _isDecrypting = false;
    double _progress = 0.0;
    std::optional<QString> _errorMessage;
    std::optional<QString> _successMessage;
    QString _secretId;
    Md5Verdict _md5Verdict = Md5Verdict::None;
    // Asks the running decryption, if any, to stop.
    std::stop_source _stopDecryption;
};
