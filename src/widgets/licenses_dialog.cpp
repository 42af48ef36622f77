#include "widgets/licenses_dialog.h"

#include "l10n/app_localizations.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize textSize(520, 360);
// What the text keeps on a screen too small for the size above.
constexpr int leastTextHeight = 120;

} // namespace

LicensesDialog::LicensesDialog(const AppLocalizations &texts, QWidget *parent)
    : PopupDialog(parent), _libraries(new QListWidget(this)), _text(new QPlainTextEdit(this))
{
    setObjectName("licensesDialog");
    setTitle(texts.licenses());

    _libraries->setObjectName("licenseLibraries");
    // veldrin.exe lists the code Qt bundles under names such as "Qt: Unicode Common Locale Data
    // Repository (CLDR)": they wrap rather than end in "...".
    _libraries->setFixedWidth(200);
    _libraries->setWordWrap(true);
    _text->setObjectName("licenseText");
    _text->setReadOnly(true);
    _text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    _text->setMinimumWidth(textSize.width());

    auto *row = new QHBoxLayout;
    row->addWidget(_libraries);
    row->addWidget(_text, 1);
    body()->addLayout(row);
    QPushButton *close = addCloseButton(texts.closeDialog());
    close->setObjectName("licensesCloseButton");

    const QList<Entry> all = entries();
    for (const Entry &entry : all)
        _libraries->addItem(entry.library);
    connect(_libraries, &QListWidget::currentRowChanged, this, [this, all](int row) {
        if (row >= 0 && row < all.size())
            _text->setPlainText(licenseText(all[row]));
    });
    _libraries->setCurrentRow(0);
    // The list and the text scroll: on a small screen they are shorter, and the card with its
    // Close button stays on it.
    fitHeight(_text, textSize.height(), leastTextHeight);
}

QList<LicensesDialog::Entry> LicensesDialog::entries()
{
    // The lists the build bundles the texts by: one library a line, "<name> = <file>...", and lines
    // starting with "#" say what it is. The second list comes only with a static Windows build.
    QList<Entry> all;
    for (const QString &path :
         {QStringLiteral(":/licenses/libraries"), QStringLiteral(":/licenses/windows/libraries")}) {
        QFile list(path);
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            Q_ASSERT_X(path.endsWith(u"windows/libraries"), "LicensesDialog",
                       "list of licences missing from the resources");
            continue;
        }
        const QStringList lines = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            if (line.startsWith(u'#') || !line.contains(u'='))
                continue;
            Entry entry{line.section(u'=', 0, 0).trimmed(), {}};
            for (const QString &name : line.section(u'=', 1).split(u' ', Qt::SkipEmptyParts))
                entry.licenseFiles << QStringLiteral(":/licenses/") + name;
            all << entry;
        }
    }
    return all;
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
