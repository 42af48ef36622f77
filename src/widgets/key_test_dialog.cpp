#include "widgets/key_test_dialog.h"

#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"
#include "widgets/app_style.h"
#include "widgets/outlined_text_field.h"
#include "widgets/line_feed_filter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

constexpr int padding = 24;
constexpr int preferredWidth = 600;
constexpr int preferredHeight = 640;

QString findingText(const AppLocalizations &l10n, const ShareVerdict &verdict)
{
    switch (verdict.kind) {
    case ShareVerdict::Kind::Fits:
        return l10n.shareFits();
    case ShareVerdict::Kind::DoesNotFit:
        return l10n.shareDoesNotFit();
    case ShareVerdict::Kind::NotValid:
        return l10n.shareNotValid(verdict.reason);
    case ShareVerdict::Kind::SameAs:
        return l10n.shareSameAs(verdict.otherField + 1);
    case ShareVerdict::Kind::SameIndex:
        return l10n.shareSameIndex(verdict.otherField + 1);
    case ShareVerdict::Kind::PartCount:
        return l10n.sharePartCount(verdict.parts, verdict.otherParts);
    case ShareVerdict::Kind::CannotBeChecked:
        return l10n.shareCannotBeChecked();
    }
    return {};
}

QColor findingColour(ShareVerdict::Kind kind)
{
    switch (kind) {
    case ShareVerdict::Kind::Fits:
        return AppStyle::successText;
    case ShareVerdict::Kind::CannotBeChecked:
        return AppStyle::secondaryText;
    default:
        return AppStyle::errorText;
    }
}

QString summaryText(const AppLocalizations &l10n, const ShareCheckReport &report)
{
    switch (report.outcome) {
    case ShareCheckReport::Outcome::TooFewShares:
        return l10n.tooFewShares();
    case ShareCheckReport::Outcome::NoValidKey:
        return l10n.noValidKey();
    case ShareCheckReport::Outcome::DifferentKeys:
        return l10n.differentKeys();
    case ShareCheckReport::Outcome::KeyFound:
        break;
    }
    const int count = static_cast<int>(report.fittingFields.size());
    if (report.allFit())
        return report.noneLeftOver() ? l10n.allSharesFitNoneLeftOver(report.keyBits)
                                     : l10n.allSharesFit(report.keyBits);
    return report.noneLeftOver() ? l10n.someSharesFitNoneLeftOver(count, report.keyBits)
                                 : l10n.someSharesFit(count, report.keyBits);
}

QLabel *makeTextLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

KeyTestDialog::KeyTestDialog(LanguageController *languageController, const QStringList &startingShares,
                             QWidget *parent)
    : QDialog(parent), _languageController(languageController)
{
    setObjectName("keyTestDialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Ten fields and their results are taller than a small window, so everything but the
    // dialog's own buttons scrolls.
    auto *scroll = _scroll = new QScrollArea(this);
    scroll->setObjectName("keyTestScrollArea");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);

    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);

    _explanation = makeTextLabel(content, "keyTestExplanationLabel");
    column->addWidget(_explanation);

    _fieldColumn = new QVBoxLayout;
    _fieldColumn->setSpacing(4);
    column->addLayout(_fieldColumn);

    auto *actions = new QHBoxLayout;
    _addFieldButton = new QPushButton(content);
    _addFieldButton->setObjectName("addShareFieldButton");
    _addFieldButton->setAutoDefault(false);
    connect(_addFieldButton, &QPushButton::clicked, this, [this, scroll] {
        _addField({});
        // A widget added to a shown layout appears only later, and a hidden one takes no focus.
        OutlinedTextField *field = _fields.last();
        field->show();
        field->setFocus();
        QTimer::singleShot(0, scroll, [scroll, field] { scroll->ensureWidgetVisible(field); });
    });
    actions->addWidget(_addFieldButton);
    actions->addStretch(1);
    _checkButton = AppStyle::makePrimaryButton(content);
    _checkButton->setObjectName("checkSharesButton");
    connect(_checkButton, &QPushButton::clicked, this, &KeyTestDialog::_check);
    actions->addWidget(_checkButton);
    column->addLayout(actions);

    _results = new QWidget(content);
    _results->setObjectName("shareCheckResultsWidget");
    auto *results = new QVBoxLayout(_results);
    results->setContentsMargins(0, 8, 0, 0);
    results->setSpacing(6);
    _resultRows = new QVBoxLayout;
    _resultRows->setSpacing(4);
    results->addLayout(_resultRows);
    _results->hide();
    column->addWidget(_results);
    column->addStretch(1);
    scroll->setWidget(content);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (_followResults)
            _scroll->verticalScrollBar()->setValue(maximum);
    });

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(padding, 12, padding, padding);
    buttons->addStretch(1);
    _useButton = new QPushButton(this);
    _useButton->setObjectName("useSharesButton");
    _useButton->setAutoDefault(false);
    _useButton->setEnabled(false);
    connect(_useButton, &QPushButton::clicked, this, &KeyTestDialog::_useShares);
    buttons->addWidget(_useButton);
    _closeButton = new QPushButton(this);
    _closeButton->setObjectName("closeKeyTestButton");
    _closeButton->setAutoDefault(false);
    connect(_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(_closeButton);
    outer->addLayout(buttons);

    for (int i = 0; i < initialFieldCount; ++i)
        _addField(startingShares.value(i));

    connect(&_watcher, &QFutureWatcher<ShareCheckReport>::finished, this, &KeyTestDialog::_checkFinished);
    connect(_languageController, &LanguageController::changed, this, &KeyTestDialog::_retranslate);
    _retranslate();

    resize(preferredWidth, preferredHeight);
    if (parent) {
        const QSize room = parent->window()->size();
        resize(std::min(preferredWidth, std::max(room.width() - 2 * padding, 480)),
               std::min(preferredHeight, std::max(room.height() - 2 * padding, 400)));
    }
}

// A running check keeps only copies; it finishes on its own and its result is dropped.
KeyTestDialog::~KeyTestDialog() = default;

void KeyTestDialog::present()
{
    open();
    // Straight to the first field still to fill, or the first one.
    auto empty = std::find_if(_fields.begin(), _fields.end(), [](auto *f) { return f->text().isEmpty(); });
    (empty != _fields.end() ? *empty : _fields.first())->setFocus();
}

void KeyTestDialog::_retranslate()
{
    const auto l10n = lookupAppLocalizations(_languageController->locale());
    setWindowTitle(l10n->keyTestTool());
    // A window of its own takes no locale from the frame; Qt's texts in its fields follow this.
    setLocale(_languageController->locale());
    _explanation->setText(l10n->keyTestExplanation());
    for (int i = 0; i < _fields.size(); ++i)
        _fields[i]->setLabelText(l10n->keyFragment(i + 1));
    AppStyle::setButtonText(_addFieldButton, l10n->addShareField());
    AppStyle::setButtonText(_checkButton, l10n->checkShares());
    AppStyle::setButtonText(_useButton, l10n->useTheseShares());
    AppStyle::setButtonText(_closeButton, l10n->closeDialog());
    _showResults();
}

void KeyTestDialog::_addField(const QString &text)
{
    if (_fields.size() >= maximumFieldCount)
        return;
    auto *field = new OutlinedTextField(_fieldColumn->parentWidget());
    field->setObjectName(QStringLiteral("keyTestField%1").arg(_fields.size() + 1));
    field->setMasked(true);
    field->setValidator(new LineFeedFilter(field));
    field->setText(text);
    field->setLabelText(
        lookupAppLocalizations(_languageController->locale())->keyFragment(_fields.size() + 1));
    connect(field, &QLineEdit::textEdited, this, &KeyTestDialog::_forgetResults);
    _fieldColumn->addWidget(field);
    if (!_fields.isEmpty())
        setTabOrder(_fields.last(), field);
    _fields.append(field);
    _addFieldButton->setEnabled(_fields.size() < maximumFieldCount);
}

void KeyTestDialog::_check()
{
    QStringList texts;
    for (const OutlinedTextField *field : _fields)
        texts.append(field->text());
    _editsAtCheck = _edits;
    _checkButton->setEnabled(false);
    // About a thousand combinations for ten shares: too long for the UI thread on a slow machine.
    _watcher.setFuture(QtConcurrent::run(checkShares, texts));
}

void KeyTestDialog::_checkFinished()
{
    _checkButton->setEnabled(true);
    if (_edits != _editsAtCheck)
        return;
    try {
        _report = _watcher.result();
        _checkFailed = false;
    } catch (...) {
        // Only an allocation failure gets here; say that no answer came rather than give a wrong one.
        _report.reset();
        _checkFailed = true;
    }
    _showResults();
    // The answer is what the user waits for: bring the end of it into view once it is laid out,
    // which may change the scroll range only later.
    _followResults = true;
    QTimer::singleShot(0, _scroll, [this] {
        _scroll->verticalScrollBar()->setValue(_scroll->verticalScrollBar()->maximum());
    });
}

void KeyTestDialog::_forgetResults()
{
    _followResults = false;
    ++_edits;
    _report.reset();
    _checkFailed = false;
    _showResults();
}

void KeyTestDialog::_showResults()
{
    // Rebuilt whole each time, since a message box takes its look from a property when it is polished.
    while (QLayoutItem *item = _resultRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _useButton->setEnabled(_report && _report->canUseThree());
    _results->setVisible(_report || _checkFailed);
    if (!_report && !_checkFailed)
        return;

    const auto l10n = lookupAppLocalizations(_languageController->locale());
    const auto addLabel = [this](const char *name, const QString &text, const char *box = nullptr) {
        QLabel *label = makeTextLabel(_results, name);
        label->setText(text);
        if (box)
            label->setProperty("messageBox", box);
        _resultRows->addWidget(label);
        label->show(); // at once, not when the layout next gets round to it
        return label;
    };
    if (_checkFailed) {
        addLabel("shareCheckSummaryLabel", l10n->checkFailed(), "error");
        return;
    }
    for (const ShareVerdict &verdict : _report->verdicts) {
        QLabel *row = addLabel("shareResultLabel", l10n->shareResult(l10n->keyFragment(verdict.field + 1),
                                                                     findingText(*l10n, verdict)));
        QPalette palette = row->palette();
        palette.setColor(QPalette::WindowText, findingColour(verdict.kind));
        row->setPalette(palette);
    }
    const bool found = _report->outcome == ShareCheckReport::Outcome::KeyFound;
    addLabel("shareCheckSummaryLabel", summaryText(*l10n, *_report), found ? "success" : "error");
    if (found) {
        QLabel *fingerprint = addLabel("keyFingerprintLabel", l10n->keyFingerprint(_report->fingerprint));
        fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
}

void KeyTestDialog::_useShares()
{
    if (!_report || !_report->canUseThree())
        return;
    QStringList shares;
    for (int field : _report->fittingFields.first(minimumShares))
        shares.append(_fields[field]->text());
    emit sharesChosen(shares);
    accept();
}
