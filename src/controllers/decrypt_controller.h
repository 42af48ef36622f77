#pragma once

#include "common/decryption_failure.h"
#include "common/file_identity.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

class AppLocalizations;
struct DecryptionOutcome;

// What the MD5 field says of the last decryption, when it held a whole MD5 (32 hexadecimal digits)
// as the decryption started.
enum class Md5Verdict {
    None,                 // no whole MD5 in the field, or nothing to compare it with
    MatchesDecryptedFile, // the digest of the decrypted bytes
    MatchesEncryptedFile, // the digest of the encrypted file
    Mismatch,             // neither: the file may be damaged, the MD5 mistyped, or the key wrong
    // The digest of the encrypted file, and the padding was wrong: the file is intact, so the key
    // is wrong and one of the shares with it.
    MatchesEncryptedFileKeyWrong,
    Incomplete, // 1 to 31 digits in the field as the decryption started (see md5Digits())
};

// Which of its fixed messages errorMessage() holds, so that a screen can say the same in another
// language without reading the Chinese.
enum class ErrorKind {
    None,
    NoFileChosen,
    NoKeyRestored,
    DecryptionFailed, // see decryptionCause()
    DecryptionError,  // an unexpected error; see unexpectedError()
    TooFewShares,     // see givenShareCount()
    RestorationFailed,
    RestorationError, // an unexpected error; see unexpectedError()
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
    // How many digits the MD5 field holds; what Md5Verdict::Incomplete counts.
    int md5Digits() const;

    // The same messages as values: which fixed message, and what went into it.
    ErrorKind errorKind() const;
    DecryptionFailure decryptionCause() const; // with the two decryption errors, else None
    int givenShareCount() const;               // with ErrorKind::TooFewShares
    QString unexpectedError() const;           // with the two unexpected errors; empty when unknown
    std::optional<QString> outputPath() const; // the decrypted file, whenever successMessage() is set
    // With DecryptionFailure::FolderMoved: where the decrypted file is now, when the system tells.
    std::optional<QString> movedOutputPath() const;
    // After a success without a whole MD5 value: what came out looks like random bytes, which is
    // what the about one wrong key in 256 that passes the padding check gives. False from the start
    // of the next decryption, or another file chosen.
    bool outputLooksRandom() const;
    // After a failed restoration: why the text of a share field (from 0) is no share, in the
    // language of `texts` and in the Key Test Tool's words. Empty for a field that holds a share or
    // nothing, and from an edit of the field or a restored key on.
    QString shareFault(int field, const AppLocalizations &texts) const;

    // The keys that did not open a file (a wrong padding, or decrypted bytes that the MD5 value
    // refuted), each with the file it failed on, so that the Key Test Tool never calls shares that
    // rebuild one of them fitting that file. A key that then opens the same file is forgotten; the
    // last maximumFailedKeys are kept, whatever file is chosen.
    QList<FailedKey> failedKeys() const;
    static constexpr qsizetype maximumFailedKeys = 64;

    void updateKeyShare(int index, const QString &text);
    void setFilePath(const QString &path);
    void setSecretId(const QString &text);
    bool restoreKey();
    QFuture<bool> decrypt();
    // As decrypt(), with the output written into `folder` under the same name instead of beside
    // the file: a way out of a folder that cannot take it. For this decryption only; the next
    // decrypt() writes beside the file again. An empty folder is the file's own.
    QFuture<bool> decryptInto(const QString &folder);

signals:
    void changed();

private:
    // Sets the restoration's error message on failure; may throw on an unexpected error.
    bool _restoreFromShares();
    void _readSharesAlone();
    QFuture<bool> _decrypt(const QString &outputFolder);
    // Applies a finished decryption to the state, on the UI thread.
    bool _finishDecryption(const QFuture<DecryptionOutcome> &work, const QByteArray &expectedMd5,
                           const QString &keyFingerprint);
    void _forgetShares();
    void _judgeKey(const DecryptionOutcome &outcome, const QByteArray &expectedMd5,
                   const QString &keyFingerprint);
    void _setError(ErrorKind kind, const QString &message);
    void _clearError();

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
    std::optional<QString> _outputPath;
    std::optional<QString> _movedOutputPath;
    bool _outputLooksRandom = false;
    ErrorKind _errorKind = ErrorKind::None;
    DecryptionFailure _decryptionCause = DecryptionFailure::None;
    int _givenShareCount = 0;
    QString _unexpectedError;
    QString _secretId;
    Md5Verdict _md5Verdict = Md5Verdict::None;
    QList<FailedKey> _failedKeys; // the oldest first
    // Asks the running decryption, if any, to stop.
    std::stop_source _stopDecryption;
};
