#include "read_file.h"

#include <QFile>
#include <QTest>

QByteArray readFile(const QString &path, std::source_location caller)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString message = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        QTest::qFail(qPrintable(message), caller.file_name(), static_cast<int>(caller.line()));
        return {};
    }
    return file.readAll();
}
