#include "widgets/about_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_style.h"
#include "widgets/busy_indicator.h"
#include "widgets/licenses_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int iconSize = 48;
constexpr int textWidth = 380;

} // namespace

AboutDialog::AboutDialog(const AppLocalizations &texts, const QLocale &locale,
                         const VersionSource &versionSource, QWidget *parent)
    : PopupDialog(parent), _appName(texts.appName()), _description(texts.aboutDescription()),
      _websiteLine(texts.officialWebsite(officialWebsiteAddress())), _locale(locale),
      _busy(new BusyIndicator(this))
{
    setObjectName("aboutDialog");
    // No heading is shown, but a screen reader names the window by its title.
    setWindowTitle(texts.about());
    body()->addWidget(_busy, 0, Qt::AlignCenter);

    // The watcher belongs to the dialog, so an answer that comes after the dialog is gone is dropped.
    connect(&_version, &QFutureWatcher<QString>::finished, this, [this] {
        if (_version.future().resultCount() > 0)
            _showContent(_version.result());
    });
    _version.setFuture(versionSource());
}

QFuture<QString> AboutDialog::askApplicationVersion()
{
    return QtConcurrent::run([] { return QCoreApplication::applicationVersion(); });
}

void AboutDialog::_showContent(const QString &version)
{
    delete _busy;
    _busy = nullptr;

    auto *icon = new QLabel(this);
    icon->setObjectName("aboutIcon");
    icon->setPixmap(AppStyle::appIcon().pixmap(iconSize, iconSize));

    auto *name = AppStyle::makeLabel(this, AppStyle::Wrap::Never);
    name->setObjectName("aboutAppName");
    name->setText(_appName);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    name->setFont(nameFont);

    auto *versionLabel = AppStyle::makeLabel(this, AppStyle::Wrap::Never);
    versionLabel->setObjectName("aboutVersion");
    versionLabel->setText(version);

    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(2);
    nameColumn->addWidget(name);
    nameColumn->addWidget(versionLabel);
    nameColumn->addStretch(1);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(24);
    heading->addWidget(icon, 0, Qt::AlignTop);
    heading->addLayout(nameColumn, 1);
    body()->addLayout(heading);

    auto *description = AppStyle::makeLabel(this);
    description->setObjectName("aboutDescription");
    description->setText(_description);
    description->setFixedWidth(textWidth);
    body()->addWidget(description);

    auto *website = AppStyle::makeLabel(this);
    website->setObjectName("aboutWebsite");
    website->setText(_websiteLine);
    website->setFixedWidth(textWidth);
    website->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body()->addWidget(website);

    const auto texts = lookupAppLocalizations(_locale);
    auto *buttons = new QDialogButtonBox(this);
    auto *licenses = buttons->addButton(texts->viewLicenses(), QDialogButtonBox::ActionRole);
    licenses->setObjectName("aboutLicensesButton");
    auto *close = buttons->addButton(texts->closeDialog(), QDialogButtonBox::RejectRole);
    close->setObjectName("aboutCloseButton");
    connect(licenses, &QPushButton::clicked, this, &AboutDialog::_showLicenses);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    body()->addSpacing(8);
    body()->addWidget(buttons);
    // The keyboard waited on the box itself while the indicator spun; it goes on to Close, shown
    // at once so that it can take it.
    if (focusWidget() == this) {
        buttons->show();
        close->setFocus(Qt::OtherFocusReason);
    }
}

void AboutDialog::_showLicenses()
{
    // The list takes the box's place over the window rather than stacking a second popup on it, so
    // one click outside always closes whatever is on top and nothing is left behind.
    auto *licenses = new LicensesDialog(*lookupAppLocalizations(_locale), parentWidget());
    close();
    licenses->present();
}
