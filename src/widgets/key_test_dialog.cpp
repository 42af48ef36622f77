#include "widgets/key_test_dialog.h"

#include "common/recovery_rules.h"
#include "controllers/key_test_controller.h"
#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"
#include "widgets/app_style.h"
#include "widgets/line_feed_filter.h"
#include "widgets/outlined_text_field.h"
#include "widgets/window_placement.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int padding = 24;

QColor toneColour(KeyTestReport::Tone tone)
{
    switch (tone) {
    case KeyTestReport::Tone::Success:
        return AppStyle::successText;
    case KeyTestReport::Tone::Neutral:
        return AppStyle::secondaryText;
    case KeyTestReport::Tone::Error:
        return AppStyle::errorText;
    }
    return AppStyle::text;
}

// A share of some 130 digits is read against the paper four at a time without losing the place:
// each part's value in groups of four from its "-" on, the index, "-" and "|" kept. A typed white
// space shows as "\u2423", so that the only gaps are those between the groups.
QString groupedForReading(const QString &text)
{
    const auto visible = [](QStringView typed) {
        QString shown;
        for (const char32_t c : typed.toUcs4())
            shown += QChar::isSpace(c) ? QString(QChar(0x2423)) : QString::fromUcs4(&c, 1);
        return shown;
    };
    QStringList parts;
    for (const QStringView part : QStringView(text).split(u'|')) {
        const qsizetype valueStart = part.indexOf(u'-') + 1;
        QString grouped = visible(part.first(valueStart));
        const QList<uint> value = part.sliced(valueStart).toUcs4();
        for (qsizetype at = 0; at < value.size(); at += 4) {
            if (at > 0)
                grouped += u' ';
            grouped += visible(QString::fromUcs4(reinterpret_cast<const char32_t *>(value.constData()) + at,
                                                 qMin<qsizetype>(4, value.size() - at)));
        }
        parts.append(grouped);
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

KeyTestDialog::KeyTestDialog(LanguageController *languageController, const QStringList &startingShares,
                             QWidget *parent)
    : QDialog(parent), _languageController(languageController),
      _controller(new KeyTestController(languageController, this))
{
    setObjectName("keyTestDialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(_buildScrollArea(), 1);
    outer->addLayout(_buildButtonSection());

    for (int i = 0; i < initialFieldCount; ++i)
        _addField(startingShares.value(i));
    _followController();
    _retranslate();
    _showResults();
    _placeOnScreen();
}

// Ten fields and their results are taller than a small window, so everything but the dialog's own
// buttons scrolls.
QScrollArea *KeyTestDialog::_buildScrollArea()
{
    _scroll = new QScrollArea(this);
    _scroll->setObjectName("keyTestScrollArea");
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget(_scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);
    _buildFieldSection(content, column);
    column->addWidget(_buildResultsSection(content));
    column->addStretch(1);
    _scroll->setWidget(content);
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (_followResults)
            _scroll->verticalScrollBar()->setValue(maximum);
    });
    return _scroll;
}

// The explanation, the switch that shows the shares, the fields, and the buttons that add a field
// and check them.
void KeyTestDialog::_buildFieldSection(QWidget *content, QVBoxLayout *column)
{
    _explanation = AppStyle::makeLabel(content);
    _explanation->setObjectName("keyTestExplanationLabel");
    column->addWidget(_explanation);

    _showShares = new QCheckBox(content);
    _showShares->setObjectName("showSharesCheckBox");
    connect(_showShares, &QCheckBox::toggled, this, [this](bool shown) {
        for (OutlinedTextField *field : _fields)
            field->setMasked(!shown);
        for (int i = 0; i < _fields.size(); ++i)
            _showGrouped(i);
        // A repair's digits about the change show only while the shares do.
        _showResults();
    });
    column->addWidget(_showShares);

    _fieldColumn = new QVBoxLayout;
    _fieldColumn->setSpacing(4);
    column->addLayout(_fieldColumn);

    auto *actions = new QHBoxLayout;
    _addFieldButton = new QPushButton(content);
    _addFieldButton->setObjectName("addShareFieldButton");
    _addFieldButton->setAutoDefault(false);
    connect(_addFieldButton, &QPushButton::clicked, this, [this] {
        _addField({});
        // A widget added to a shown layout appears only later, and a hidden one takes no focus.
        OutlinedTextField *field = _fields.last();
        field->show();
        field->setFocus();
        QTimer::singleShot(0, _scroll, [this, field] { _scroll->ensureWidgetVisible(field); });
    });
    actions->addWidget(_addFieldButton);
    actions->addStretch(1);
    _checkButton = AppStyle::makePrimaryButton(content);
    _checkButton->setObjectName("checkSharesButton");
    connect(_checkButton, &QPushButton::clicked, this, &KeyTestDialog::_check);
    actions->addWidget(_checkButton);
    column->addLayout(actions);
}

// A row per share, the summary and the key's fingerprint, hidden until there is a report.
QWidget *KeyTestDialog::_buildResultsSection(QWidget *content)
{
    _results = new QWidget(content);
    _results->setObjectName("shareCheckResultsWidget");
    auto *results = new QVBoxLayout(_results);
    results->setContentsMargins(0, 8, 0, 0);
    results->setSpacing(6);
    _resultRows = new QVBoxLayout;
    _resultRows->setSpacing(4);
    results->addLayout(_resultRows);
    _results->hide();
    return _results;
}

QHBoxLayout *KeyTestDialog::_buildButtonSection()
{
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(padding, 12, padding, padding);
    // A row takes the spacing of the layout it is in, and the dialog's has none: 12, as between the
    // controls above and in the program's cards.
    buttons->setSpacing(12);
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
    return buttons;
}

void KeyTestDialog::_followController()
{
    connect(_controller, &KeyTestController::changed, this, &KeyTestDialog::_showResults);
    // The answer is what the user waits for: bring the end of it into view once it is laid out,
    // which may change the scroll range only later.
    connect(_controller, &KeyTestController::reported, this, [this] {
        _followResults = true;
        QTimer::singleShot(0, _scroll, [this] {
            _scroll->verticalScrollBar()->setValue(_scroll->verticalScrollBar()->maximum());
        });
    });
    connect(_languageController, &LanguageController::changed, this, &KeyTestDialog::_retranslate);
}

// As large as it likes within the window it belongs to (however small that is, never below its
// own minimum), placed on that window's screen as the window itself is, frame and all: the content
// scrolls, so the explanation and the first field are in view when it opens even on a 1366x768
// laptop at 150 %.
void KeyTestDialog::_placeOnScreen()
{
    QSize wanted = preferredSize;
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner)
        wanted = wanted.boundedTo(
            owner->size().shrunkBy(QMargins(padding, padding, padding, padding)).expandedTo(smallestSize));
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        placeOnScreen(*this, *screen, wanted, smallestSize);
}

void KeyTestDialog::present()
{
    open();
    // Straight to the first field still to fill, or the first one.
    auto empty = std::find_if(_fields.begin(), _fields.end(), [](auto *f) { return f->text().isEmpty(); });
    (empty != _fields.end() ? *empty : _fields.first())->setFocus();
}

void KeyTestDialog::_retranslate()
{
    const auto texts = lookupAppLocalizations(_languageController->locale());
    setWindowTitle(texts->keyTestTool());
    // A window of its own takes no locale from the frame; Qt's texts in its fields follow this.
    setLocale(_languageController->locale());
    _explanation->setText(texts->keyTestExplanation());
    for (int i = 0; i < _fields.size(); ++i)
        _fields[i]->setLabelText(texts->keyFragment(i + 1));
    AppStyle::setButtonText(_addFieldButton, texts->addShareField());
    AppStyle::setButtonText(_checkButton, texts->checkShares());
    AppStyle::setButtonText(_useButton, texts->useTheseShares());
    AppStyle::setButtonText(_closeButton, texts->closeDialog());
    _showShares->setText(texts->showShares());
}

void KeyTestDialog::_addField(const QString &text)
{
    if (_fields.size() >= maximumFieldCount)
        return;
    auto *field = new OutlinedTextField(_fieldColumn->parentWidget());
    field->setObjectName(QStringLiteral("keyTestField%1").arg(_fields.size() + 1));
    field->setMasked(!_showShares->isChecked());
    field->setValidator(new LineFeedFilter(field));
    field->setText(text);
    field->setLabelText(
        lookupAppLocalizations(_languageController->locale())->keyFragment(_fields.size() + 1));
    // Results belong to the texts they were found for; any edit makes them stale.
    connect(field, &QLineEdit::textEdited, this, [this] {
        _followResults = false;
        _controller->textEdited();
    });
    _fieldColumn->addWidget(field);
    if (!_fields.isEmpty())
        setTabOrder(_fields.last(), field);

    QLabel *grouped = AppStyle::makeLabel(_fieldColumn->parentWidget());
    grouped->setObjectName(QStringLiteral("groupedShare%1Label").arg(_fields.size() + 1));
    // Columns of digits line up from one line to the next only in a font of one width.
    QFont monospace(QStringLiteral("Monospace"));
    monospace.setStyleHint(QFont::TypeWriter);
    monospace.setPointSizeF(field->font().pointSizeF());
    grouped->setFont(monospace);
    // Under the field's text, which starts inside its outline.
    grouped->setContentsMargins(field->textMargins().left() + 4, 0, 0, 4);
    grouped->hide();
    _fieldColumn->addWidget(grouped);
    const auto index = static_cast<int>(_fields.size());
    connect(field, &QLineEdit::textChanged, this, [this, index] { _showGrouped(index); });

    _fields.append(field);
    _groupedShares.append(grouped);
    _showGrouped(index);
    _addFieldButton->setEnabled(_fields.size() < maximumFieldCount);
}

void KeyTestDialog::_showGrouped(int field)
{
    const QString text = _fields[field]->text();
    const bool shown = _showShares->isChecked() && !text.isEmpty();
    QLabel *grouped = _groupedShares[field];
    // Hidden, it holds nothing: while the shares are masked, no widget keeps one in clear.
    grouped->setText(shown ? groupedForReading(text) : QString());
    grouped->setVisible(shown);
}

void KeyTestDialog::_check()
{
    QStringList texts;
    for (const OutlinedTextField *field : _fields)
        texts.append(field->text());
    _controller->check(texts);
}

void KeyTestDialog::_showResults()
{
    // Rebuilt whole each time, since a message box takes its look from a property when it is polished.
    while (QLayoutItem *item = _resultRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _checkButton->setEnabled(!_controller->isChecking());
    const std::optional<KeyTestReport> report = _controller->report();
    const bool canUse = report && !report->fieldsToUse.isEmpty();
    _useButton->setEnabled(canUse);
    // Once it can be used it is the way on, so it takes the primary look; disabled it stays plain
    // rather than show a filled button that does nothing.
    if (_useButton->property("primary").toBool() != canUse) {
        _useButton->setProperty("primary", canUse);
        _useButton->style()->unpolish(_useButton);
        _useButton->style()->polish(_useButton);
    }
    _results->setVisible(report.has_value());
    if (!report)
        return;

    const auto addLabel = [this](const char *name, const QString &text, const char *box = nullptr) {
        QLabel *label = AppStyle::makeLabel(_results);
        label->setObjectName(name);
        label->setText(text);
        if (box)
            label->setProperty("messageBox", box);
        _resultRows->addWidget(label);
        label->show(); // at once, not when the layout next gets round to it
        return label;
    };
    for (const KeyTestReport::Line &line : report->rows) {
        QLabel *row = addLabel("shareResultLabel", line.text);
        QPalette palette = row->palette();
        palette.setColor(QPalette::WindowText, toneColour(line.tone));
        row->setPalette(palette);
    }
    addLabel("shareCheckSummaryLabel", report->summary.text,
             report->summary.tone == KeyTestReport::Tone::Success ? "success" : "error");
    if (report->fingerprint) {
        QLabel *fingerprint = addLabel("keyFingerprintLabel", *report->fingerprint);
        fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QLabel *note = addLabel("keyFingerprintNoteLabel",
                                lookupAppLocalizations(_languageController->locale())->keyFingerprintNote());
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, AppStyle::secondaryText);
        note->setPalette(palette);
    }
    _showRepairs(*report);
}

// Try to Repair while a search may help, then each proposal with the button that uses it. Nothing
// is applied until the user, having compared it with the paper, presses that button.
void KeyTestDialog::_showRepairs(const KeyTestReport &report)
{
    const auto texts = lookupAppLocalizations(_languageController->locale());
    if (report.canRepair && !report.repairSummary) {
        auto *repair = new QPushButton(_results);
        repair->setObjectName("tryRepairButton");
        repair->setAutoDefault(false);
        const bool searching = _controller->isRepairing();
        AppStyle::setButtonText(repair, searching ? texts->repairSearching() : texts->tryRepair());
        repair->setEnabled(!searching && !_controller->isChecking());
        connect(repair, &QPushButton::clicked, _controller, &KeyTestController::repair);
        _resultRows->addWidget(repair, 0, Qt::AlignLeft);
        repair->show();
        // A search can take seconds (two slips, whole decryptions for the MD5 value): say what it
        // is doing, and let the user end it.
        if (const std::optional<QString> stage = _controller->repairStage()) {
            QLabel *label = AppStyle::makeLabel(_results);
            label->setObjectName("repairStageLabel");
            label->setText(*stage);
            _resultRows->addWidget(label);
            label->show();
            auto *stop = new QPushButton(_results);
            stop->setObjectName("stopRepairButton");
            stop->setAutoDefault(false);
            AppStyle::setButtonText(stop, texts->stopRepair());
            connect(stop, &QPushButton::clicked, _controller, &KeyTestController::stopRepair);
            _resultRows->addWidget(stop, 0, Qt::AlignLeft);
            stop->show();
        }
    }
    // The summary first: it says to compare each proposal with the paper before using one.
    if (report.repairSummary) {
        QLabel *summary = AppStyle::makeLabel(_results);
        summary->setObjectName("repairSummaryLabel");
        summary->setText(report.repairSummary->text);
        summary->setProperty(
            "messageBox", report.repairSummary->tone == KeyTestReport::Tone::Success ? "success" : "error");
        _resultRows->addWidget(summary);
        summary->show();
    }
    // Each proposal set apart from the next; each way of typing it (the twins that give one key)
    // with its own button, so that the user takes the one the paper shows.
    for (int i = 0; i < report.repairs.size(); ++i) {
        const KeyTestReport::Repair &proposal = report.repairs[i];
        auto *box = new QWidget(_results);
        box->setObjectName("repairProposal");
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 6, 0, 10);
        column->setSpacing(4);
        // What confirms the key goes with the change when there is one way, and before the ways
        // when there are several, since it says that any of them gives the key.
        QLabel *confirmation = AppStyle::makeLabel(box);
        confirmation->setObjectName("repairConfirmationLabel");
        confirmation->setText(proposal.confirmation);
        if (proposal.ways.size() > 1)
            column->addWidget(confirmation);
        for (int way = 0; way < proposal.ways.size(); ++way) {
            QLabel *row = AppStyle::makeLabel(box);
            row->setObjectName("repairProposalLabel");
            row->setText(proposal.ways[way].text);
            column->addWidget(row);
            if (proposal.ways.size() == 1)
                column->addWidget(confirmation);
            if (_showShares->isChecked() && !proposal.ways[way].around.isEmpty()) {
                QLabel *around = AppStyle::makeLabel(box);
                around->setObjectName("repairAroundLabel");
                QFont monospace = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                monospace.setPointSizeF(around->font().pointSizeF());
                around->setFont(monospace);
                around->setText(proposal.ways[way].around);
                column->addWidget(around);
            }
            auto *use = new QPushButton(box);
            use->setObjectName("useRepairButton");
            use->setAutoDefault(false);
            AppStyle::setButtonText(use, texts->useThisRepair());
            connect(use, &QPushButton::clicked, this, [this, i, way] { _useRepair(i, way); });
            column->addWidget(use, 0, Qt::AlignLeft);
        }
        _resultRows->addWidget(box);
        box->show();
    }
}

void KeyTestDialog::_useRepair(int index, int way)
{
    const QStringList shares = _controller->sharesOfRepair(index, way);
    if (shares.size() != minimumShares)
        return;
    emit sharesChosen(shares);
    accept();
}

void KeyTestDialog::setContext(const KeyTestContext &context)
{
    _controller->setContext(context);
}

void KeyTestDialog::checkNow()
{
    _check();
}

void KeyTestDialog::_useShares()
{
    const std::optional<KeyTestReport> report = _controller->report();
    if (!report || report->fieldsToUse.isEmpty())
        return;
    QStringList shares;
    for (int field : report->fieldsToUse)
        shares.append(_fields[field]->text());
    emit sharesChosen(shares);
    accept();
}
