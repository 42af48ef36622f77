#include "widget_lookup.h"

#include <QStringList>
#include <QtGlobal>

namespace {

QString nameOf(const QObject *object)
{
    return object->objectName().isEmpty() ? QStringLiteral("(unnamed)")
                                          : QStringLiteral("\"%1\"").arg(object->objectName());
}

} // namespace

void failWidgetLookup(const QObject *root, const QMetaObject &type, const QString &name)
{
    const QString typeName = QString::fromLatin1(type.className());
    QString message = name.isEmpty() ? QStringLiteral("no %1").arg(typeName)
                                     : QStringLiteral("no %1 named \"%2\"").arg(typeName, name);
    if (root == nullptr)
        qFatal("%s: the widget to look in is missing", qPrintable(message));

    QStringList ofThatType;
    QStringList typesWithThatName;
    for (const QObject *child : root->findChildren<QObject *>()) {
        if (child->metaObject()->inherits(&type))
            ofThatType << nameOf(child);
        else if (!name.isEmpty() && child->objectName() == name)
            typesWithThatName << QString::fromLatin1(child->metaObject()->className());
    }
    message +=
        QStringLiteral(" in %1 %2; ").arg(QString::fromLatin1(root->metaObject()->className()), nameOf(root));
    message += ofThatType.isEmpty()
                   ? QStringLiteral("it holds no %1").arg(typeName)
                   : QStringLiteral("its %1 children: %2").arg(typeName, ofThatType.join(", "));
    if (!typesWithThatName.isEmpty())
        message += QStringLiteral("; \"%1\" is the name of a %2").arg(name, typesWithThatName.join(", a "));
    qFatal("%s", qPrintable(message));
}
