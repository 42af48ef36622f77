#pragma once

#include "services/encryption_service.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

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
    bool _finishDecryption(const QFuture<std::optional<QString>> &work);
    void _forgetShares();

    EncryptionService _encryptionService;
    std::optional<QString> _filePath;
    QStringList _keyShares; // one entry per share field
    std::optional<QString> _restoredKey;
    bool _isDecrypting = false;
    double _progress = 0.0;
    std::optional<QString> _errorMessage;
    std::optional<QString> _successMessage;
};
