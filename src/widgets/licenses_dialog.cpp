#include "widgets/licenses_dialog.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

LicensesDialog::LicensesDialog(const QString &title, QWidget *parent)
    : PopupDialog(parent), _libraries(new QListWidget(this)), _text(new QPlainTextEdit(this))
{
    setObjectName("licensesDialog");
    setTitle(title);

    _libraries->setObjectName("licenseLibraries");
    _libraries->setFixedWidth(160);
    _text->setObjectName("licenseText");
    _text->setReadOnly(true);
    _text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    _text->setMinimumSize(520, 360);

    auto *row = new QHBoxLayout;
    row->addWidget(_libraries);
    row->addWidget(_text, 1);
    body()->addLayout(row);

    const QList<Entry> all = entries();
    for (const Entry &entry : all)
        _libraries->addItem(entry.library);
    connect(_libraries, &QListWidget::currentRowChanged, this, [this, all](int row) {
        if (row >= 0 && row < all.size())
            _text->setPlainText(licenseText(all[row]));
    });
    _libraries->setCurrentRow(0);
}

QList<LicensesDialog::Entry> LicensesDialog::entries()
{
    // The LGPL only adds permissions to the GPL, so Qt's terms are the two texts together.
    return {
        {"Qt 6", {":/licenses/Qt.txt", ":/licenses/LGPL-3.0.txt", ":/licenses/GPL-3.0.txt"}},
        {"OpenSSL 3", {":/licenses/OpenSSL.txt", ":/licenses/Apache-2.0.txt"}},
    };
}

QString LicensesDialog::licenseText(const Entry &entry)
{
    QStringList parts;
    for (const QString &path : entry.licenseFiles) {
        QFile file(path);
        // The texts are compiled in; a missing one is a build fault that the tests catch.
        const bool opened = file.open(QIODevice::ReadOnly);
        Q_ASSERT_X(opened, "LicensesDialog", "licence text missing from the resources");
        if (opened)
            parts << QString::fromUtf8(file.readAll());
    }
    return parts.join("\n\n");
}
