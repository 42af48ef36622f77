#include "screens/home_screen_content.h"

#include "common/recovery_rules.h"
#include "controllers/decrypt_controller.h"
#include "controllers/key_test_controller.h"
#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"
#include "widgets/app_style.h"
#include "widgets/card.h"
#include "widgets/custom_menu_bar.h"
#include "widgets/file_dialog.h"
#include "widgets/hex_digits_filter.h"
#include "widgets/key_input_section.h"
#include "widgets/key_test_dialog.h"
#include "widgets/outlined_text_field.h"
#include "widgets/recovery_texts.h"
#include "widgets/transient_notice.h"
#include "widgets/wrapping_label.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int progressSteps = 1000;
constexpr int pageMargin = 12;

// A drag that carries exactly one existing local file, as the file dialog would give it; else empty.
QString droppedFilePath(const QMimeData *mime)
{
    if (mime == nullptr || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QFileInfo file(urls.first().toLocalFile());
    if (file.isFile())
        return file.absoluteFilePath();
    // A name that is not valid UTF-8 shows U+FFFD here and cannot be looked up by Qt; the
    // controller finds the file by its bytes, or the decryption reports that it cannot read it.
    if (file.isAbsolute() && file.filePath().contains(QChar::ReplacementCharacter))
        return file.filePath();
    return {};
}

// A heading too long for its third of the card wraps before a part in parentheses, never inside
// it: "MD5 Value" over "(Secret ID)", not "MD5 Value (Secret" over "ID)".
QString keptWhole(QString heading)
{
    int depth = 0;
    for (QChar &c : heading) {
        if (c == u'(' || c == u'\uFF08')
            ++depth;
        else if (c == u')' || c == u'\uFF09')
            depth = qMax(0, depth - 1);
        else if (c == u' ' && depth > 0)
            c = QChar::Nbsp;
    }
    return heading;
}

} // namespace

HomeScreenContent::HomeScreenContent(DecryptController *controller, LanguageController *languageController,
                                     QWidget *parent)
    : QWidget(parent), _controller(controller), _languageController(languageController),
      _fileDialog(new FileDialog(this, languageController))
{
    setFolderOpening({});
    setObjectName("homeScreenContent");
    setAcceptDrops(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _menuBar = new CustomMenuBar(
        _languageController, [this] { _askForFile(); }, [this] { _openKeyTestTool(false); }, this);
    layout->addWidget(_menuBar);

    _scrollArea = new QScrollArea(this);
    _scrollArea->setObjectName("cardsScrollArea");
    _scrollArea->setFrameShape(QFrame::NoFrame);
    _scrollArea->setWidgetResizable(true);
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scrollArea->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(_scrollArea, 1);

    auto *column = new QWidget(_scrollArea);
    column->setObjectName("cardsColumnWidget");
    auto *cards = _cards = new QVBoxLayout(column);
    cards->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    cards->setSpacing(4);

    _keyInput = new KeyInputSection(_controller, _languageController, column);
    connect(_keyInput, &KeyInputSection::findWrongShareRequested, this, [this] { _openKeyTestTool(true); });
    cards->addWidget(_keyInput);
    cards->addWidget(_restoredKeyCard = _buildRestoredKeySection());
    cards->addWidget(_fileCard = _buildFileAndMD5Section());
    cards->addWidget(_buildProgressSection());

    _errorLine = AppStyle::makeLabel(column);
    _errorLine->setObjectName("errorLineLabel");
    _errorLine->setProperty("messageLine", "error");
    _errorLine->setContentsMargins(16, 4, 16, 4);
    cards->addWidget(_errorLine);
    cards->addStretch(1);

    _scrollArea->setWidget(column);
    _scrollArea->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);

    _setTabOrder();

    connect(_keyInput, &KeyInputSection::keyRestored, this, &HomeScreenContent::_showNextStep);
    connect(_controller, &DecryptController::changed, this, &HomeScreenContent::_refresh);
    connect(_languageController, &LanguageController::changed, this, &HomeScreenContent::_retranslate);
    _retranslate();
}

HomeScreenContent::~HomeScreenContent() = default;

void HomeScreenContent::setFolderOpening(FolderOpening opening)
{
    _folderOpening = opening ? std::move(opening) : FolderOpening(&FolderOpener::open);
}

Card *HomeScreenContent::_buildRestoredKeySection()
{
    auto *card = new Card(this);
    card->setObjectName("restoredKeyCard");
    _restoredKeyHeading = AppStyle::makeHeading(card);
    _restoredKeyHeading->setObjectName("restoredKeyHeadingLabel");
    _restoredKeyLabel = AppStyle::makeLabel(card);
    _restoredKeyLabel->setObjectName("restoredKeyLabel");
    card->body()->addWidget(_restoredKeyHeading);
    card->body()->addWidget(_restoredKeyLabel);
    card->hide();
    return card;
}

Card *HomeScreenContent::_buildFileAndMD5Section()
{
    auto *card = new Card(this);
    card->setObjectName("fileAndMd5Card");
    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    card->body()->addLayout(columns);

    // Both columns ignore their preferred widths, so the stretch factors alone split the card 2:1.
    const QSizePolicy columnPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *fileColumn = new QWidget(card);
    fileColumn->setObjectName("fileColumnWidget");
    fileColumn->setSizePolicy(columnPolicy);
    auto *fileLayout = new QVBoxLayout(fileColumn);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(12);
    _fileHeading = AppStyle::makeHeading(fileColumn);
    _fileHeading->setObjectName("encryptedFileHeadingLabel");
    fileLayout->addWidget(_fileHeading);
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    _filePathLabel = new WrappingLabel(fileColumn);
    _filePathLabel->setObjectName("filePathLabel");
    _selectFileButton = AppStyle::makePrimaryButton(fileColumn);
    _selectFileButton->setObjectName("selectFileButton");
    connect(_selectFileButton, &QPushButton::clicked, this, &HomeScreenContent::_askForFile);
    fileRow->addWidget(_filePathLabel, 1);
    fileRow->addWidget(_selectFileButton, 0, Qt::AlignTop);
    fileLayout->addLayout(fileRow);
    fileLayout->addStretch(1);

    auto *md5Column = new QWidget(card);
    md5Column->setObjectName("md5ColumnWidget");
    md5Column->setSizePolicy(columnPolicy);
    auto *md5Layout = new QVBoxLayout(md5Column);
    md5Layout->setContentsMargins(0, 0, 0, 0);
    md5Layout->setSpacing(12);
    _md5Heading = AppStyle::makeHeading(md5Column);
    _md5Heading->setObjectName("md5HeadingLabel");
    md5Layout->addWidget(_md5Heading);
    _md5Field = new OutlinedTextField(md5Column);
    _md5Field->setObjectName("md5Field");
    QFont monospace(QStringLiteral("Monospace"));
    monospace.setStyleHint(QFont::TypeWriter);
    monospace.setPointSizeF(_md5Field->font().pointSizeF());
    _md5Field->setFont(monospace);
    _md5Font = monospace;
    _md5Field->installEventFilter(this);
    _md5Field->setValidator(new HexDigitsFilter(md5HexLength, _md5Field));
    connect(_md5Field, &QLineEdit::textChanged, _controller, &DecryptController::setSecretId);
    md5Layout->addWidget(_md5Field);
    _md5VerdictLabel = AppStyle::makeLabel(md5Column);
    _md5VerdictLabel->setObjectName("md5VerdictLabel");
    _md5VerdictLabel->hide();
    md5Layout->addWidget(_md5VerdictLabel);
    md5Layout->addStretch(1);

    columns->addWidget(fileColumn, 2);
    columns->addWidget(md5Column, 1);
    return card;
}

Card *HomeScreenContent::_buildProgressSection()
{
    auto *card = new Card(this);
    card->setObjectName("progressCard");
    _progressCard = card;
    _progressBar = new QProgressBar(card);
    _progressBar->setObjectName("decryptionProgressBar");
    _progressBar->setRange(0, progressSteps);
    _progressBar->setTextVisible(false);
    card->body()->addWidget(_progressBar);

    _startButton = AppStyle::makePrimaryButton(card);
    _startButton->setObjectName("startDecryptionButton");
    // The worker does the decryption; the controller notifies when it is done.
    connect(_startButton, &QPushButton::clicked, this, [this] {
        _controller->decrypt();
        // Refused at once (no key, no file): the same message again is still an answer to the press.
        if (!_controller->isDecrypting())
            _revealNewMessage(true);
    });
    card->body()->addWidget(_startButton);

    _successBox = AppStyle::makeLabel(card);
    _successBox->setObjectName("successMessageLabel");
    _successBox->setProperty("messageBox", "success");
    _successBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Reachable by Tab too, so the output path can be copied without a mouse.
    _successBox->setFocusPolicy(Qt::StrongFocus);

    // The step after a success, beside the box that names the file it shows.
    _showInFolderButton = AppStyle::makePrimaryButton(card);
    _showInFolderButton->setObjectName("showInFolderButton");
    _showInFolderButton->setAutoDefault(false);
    _showInFolderButton->hide();
    connect(_showInFolderButton, &QPushButton::clicked, this, &HomeScreenContent::_showOutputInFolder);
    auto *successRow = new QHBoxLayout;
    successRow->setSpacing(12);
    successRow->addWidget(_successBox, 1);
    successRow->addWidget(_showInFolderButton, 0, Qt::AlignVCenter);
    card->body()->addLayout(successRow);

    _outputLooksRandomLabel = AppStyle::makeLabel(card);
    _outputLooksRandomLabel->setObjectName("outputLooksRandomLabel");
    _outputLooksRandomLabel->hide();
    card->body()->addWidget(_outputLooksRandomLabel);

    _errorBox = AppStyle::makeLabel(card);
    _errorBox->setObjectName("errorMessageLabel");
    _errorBox->setProperty("messageBox", "error");
    _errorBox->setTextInteractionFlags(Qt::NoTextInteraction);
    card->body()->addWidget(_errorBox);

    _findWrongShareButton = new QPushButton(card);
    _findWrongShareButton->setObjectName("findWrongShareAfterDecryptionButton");
    _findWrongShareButton->setAutoDefault(false);
    _findWrongShareButton->hide();
    connect(_findWrongShareButton, &QPushButton::clicked, this, [this] { _openKeyTestTool(true); });
    card->body()->addWidget(_findWrongShareButton, 0, Qt::AlignLeft);

    _decryptIntoFolderButton = new QPushButton(card);
    _decryptIntoFolderButton->setObjectName("decryptIntoAnotherFolderButton");
    _decryptIntoFolderButton->setAutoDefault(false);
    _decryptIntoFolderButton->hide();
    connect(_decryptIntoFolderButton, &QPushButton::clicked, this, &HomeScreenContent::_askForOutputFolder);
    card->body()->addWidget(_decryptIntoFolderButton, 0, Qt::AlignLeft);
    return card;
}

// Top to bottom, whatever order the widgets happened to be made in: the menus first, so that Tab
// reaches every menu without a key bound to any. The window still opens in the first share field.
void HomeScreenContent::_setTabOrder()
{
    QList<QWidget *> chain = _menuBar->focusChain();
    chain << _keyInput->focusChain() << _selectFileButton << _md5Field << _startButton << _successBox
          << _showInFolderButton << _findWrongShareButton << _decryptIntoFolderButton;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    _keyInput->focusChain().constFirst()->setFocus(Qt::OtherFocusReason);
}

void HomeScreenContent::_askForFile()
{
    _fileDialog->askForFile([this](const QString &path) { _useFile(path); });
}

// The dialog does not block the window, so a decryption may have started meanwhile; a folder
// chosen then is dropped rather than starting a second one beside it.
void HomeScreenContent::_askForOutputFolder()
{
    // The file's own folder is the one that failed; the user's documents are a likely way out.
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (start.isEmpty())
        start = QDir::homePath();
    _fileDialog->askForFolder(start, [this](const QString &folder) {
        if (!folder.isEmpty() && !_controller->isDecrypting())
            _controller->decryptInto(QDir::toNativeSeparators(folder));
    });
}

void HomeScreenContent::_openKeyTestTool(bool findWrongShare)
{
    auto *tool = new KeyTestDialog(_languageController, _keyInput->shareTexts(), window());
    // The file and its MD5 value tell which repair is right; a key that already failed on the file
    // is never called fitting again.
    tool->setContext(KeyTestContext{_controller->filePath(), _md5Field->text(), _controller->failedKeys()});
    connect(tool, &KeyTestDialog::sharesChosen, _keyInput, &KeyInputSection::enterShares);
    // The window had the keyboard before the tool and has it again after, where it was: not every
    // platform hands it back when a dialog closes.
    connect(tool, &QDialog::finished, this, [this, before = QPointer<QWidget>(QApplication::focusWidget())] {
        window()->activateWindow();
        if (before && before->window() == window())
            before->setFocus(Qt::OtherFocusReason);
    });
    tool->present();
    // Opened to find the wrong share among those typed: the check starts at once.
    if (findWrongShare)
        tool->checkNow();
}

void HomeScreenContent::_useFile(const QString &path)
{
    if (!path.isEmpty())
        _controller->setFilePath(QDir::toNativeSeparators(path));
}

void HomeScreenContent::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFilePath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void HomeScreenContent::dropEvent(QDropEvent *event)
{
    const QString path = droppedFilePath(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    _useFile(path);
}

void HomeScreenContent::_retranslate()
{
    _texts = lookupAppLocalizations(_languageController->locale());
    _restoredKeyHeading->setText(_texts->restoredAesKey());
    _fileHeading->setText(_texts->encryptedFile());
    AppStyle::setButtonText(_selectFileButton, _texts->selectFile());
    AppStyle::setButtonText(_findWrongShareButton, _texts->findWrongShare());
    AppStyle::setButtonText(_decryptIntoFolderButton, _texts->decryptIntoAnotherFolder());
    _md5Heading->setText(keptWhole(_texts->md5Label()));
    _md5Field->setPlaceholderText(_texts->md5Hint());
    _fitMd5Digits();
    _md5Field->setAccessibleName(_texts->md5Label());
    _md5Field->setAccessibleDescription(_texts->md5Hint());
    AppStyle::setButtonText(_startButton, _texts->startDecryption());
    AppStyle::setButtonText(_showInFolderButton, _texts->showInFolder());
    _progressBar->setAccessibleName(_texts->decryptionProgress());
    _refresh();
}

// Qt hands the focus of a widget being disabled to the next one in the chain, which would throw the
// view back to the first share field. The focus waits on the card instead and comes back afterwards.
void HomeScreenContent::_setDecrypting(bool decrypting)
{
    if (decrypting == !_startButton->isEnabled())
        return;
    if (decrypting && (_startButton->hasFocus() || _decryptIntoFolderButton->hasFocus()))
        _progressCard->setFocus(Qt::OtherFocusReason);
    _startButton->setEnabled(!decrypting);
    // It stays in view with the error during the decryption it started; pressed again, it would
    // start a second one.
    _decryptIntoFolderButton->setEnabled(!decrypting);
    if (decrypting)
        return;
    if (_progressCard->hasFocus())
        _startButton->setFocus(Qt::OtherFocusReason);
}

void HomeScreenContent::_refresh()
{
    const std::optional<QString> key = _controller->restoredKey();
    if (key) {
        _restoredKeyLabel->setText(QString(key->size(), AppStyle::maskCharacter));
        _restoredKeyCard->show();
    }

    const std::optional<QString> path = _controller->filePath();
    _filePathLabel->setText(path ? *path : _texts->noFileSelected());
    _filePathLabel->setTextColor(path ? AppStyle::text : AppStyle::secondaryText);

    _progressBar->setValue(qRound(_controller->progress() * progressSteps));
    const bool finished = !_startButton->isEnabled() && !_controller->isDecrypting();
    _setDecrypting(_controller->isDecrypting());

    _refreshMd5Verdict();

    const bool succeeded = _controller->successMessage().has_value();
    _successBox->setText(RecoveryTexts::success(*_controller, *_texts));
    _successBox->setVisible(succeeded);
    _showInFolderButton->setVisible(succeeded && _controller->outputPath().has_value());
    _outputLooksRandomLabel->setText(_texts->outputLooksRandom());
    _outputLooksRandomLabel->setVisible(succeeded && _controller->outputLooksRandom());

    // The box also says why a decryption failed; the line under the card repeats only the message.
    const bool failed = _controller->errorMessage().has_value();
    const QString error = RecoveryTexts::error(*_controller, *_texts);
    QString cause = _texts->cause(_controller->decryptionCause());
    if (const std::optional<QString> moved = _controller->movedOutputPath())
        cause += u'\n' + *moved;
    _errorBox->setText(cause.isEmpty() ? error : error + u'\n' + cause);
    _errorBox->setVisible(failed);
    _errorLine->setText(error);
    _errorLine->setVisible(failed);
    const DecryptionFailure failure = _controller->decryptionCause();
    // A key that did not open the file, or whose output was kept from replacing a good one, may
    // come from a mistyped share.
    _findWrongShareButton->setVisible(failed && (failure == DecryptionFailure::WrongKeyOrDamaged ||
                                                 failure == DecryptionFailure::KeptEarlierOutput ||
                                                 failure == DecryptionFailure::KeptEarlierOutputLooksRandom));
    _decryptIntoFolderButton->setVisible(
        failed && (failure == DecryptionFailure::NoPermission || failure == DecryptionFailure::DiskFull));

    // The outcome of a decryption is an answer even when it reads as the one before.
    _revealNewMessage(finished);
}

void HomeScreenContent::_revealNewMessage(bool evenIfSaidBefore)
{
    const Said now{_controller->successMessage(), _controller->errorMessage(),
                   static_cast<int>(_controller->decryptionCause()),
                   static_cast<int>(_controller->md5Verdict()), _controller->md5Digits()};
    const Said before = std::exchange(_said, now);
    const bool newError =
        now.error && (evenIfSaidBefore || now.error != before.error || now.cause != before.cause);
    const bool newSuccess = now.success && (evenIfSaidBefore || now.success != before.success);
    const bool newVerdict =
        _md5VerdictLabel->isVisibleTo(this) &&
        (evenIfSaidBefore || now.verdict != before.verdict || now.md5Digits != before.md5Digits);

    // Whatever the user worked in last stays in view when there is room: the card, or at least the
    // control itself.
    QList<QWidget *> worked;
    if (QWidget *focus = QApplication::focusWidget(); focus && _scrollArea->widget()->isAncestorOf(focus)) {
        for (QWidget *up = focus->parentWidget(); up && up != _scrollArea->widget(); up = up->parentWidget())
            if (qobject_cast<Card *>(up))
                worked << up;
        worked << focus;
    }
    if (newError)
        _reveal({_errorBox, _findWrongShareButton, _decryptIntoFolderButton, _errorLine}, worked);
    else if (newSuccess)
        _reveal({_successBox, _showInFolderButton, _outputLooksRandomLabel},
                QList<QWidget *>{_md5VerdictLabel} + worked);
    else if (newVerdict)
        _reveal({_md5VerdictLabel}, worked);
}

void HomeScreenContent::_showOutputInFolder()
{
    const std::optional<QString> output = _controller->outputPath();
    if (!output)
        return;
    if (!_folderOpening(FolderOpener::requestFor(*output)))
        TransientNotice::showError(window(), _texts->folderNotOpened());
}

void HomeScreenContent::_showNextStep()
{
    // The button first, so that it is in view even when the window is too low for the whole card.
    _reveal({_startButton}, {_fileCard});
}

void HomeScreenContent::_reveal(const QList<QWidget *> &must, const QList<QWidget *> &wanted, int passes)
{
    // Once the layout has made room for what has just appeared.
    QTimer::singleShot(
        0, this,
        [this, passes, must = QList<QPointer<QWidget>>(must.cbegin(), must.cend()),
         wanted = QList<QPointer<QWidget>>(wanted.cbegin(), wanted.cend())] {
            // A label that has just got its text knows its height only once the layouts have run, and
            // the column its size after that: both, before anything is measured.
            for (int round = 0; round < 2; ++round)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QWidget *column = _scrollArea->widget();
            const auto area = [column](const QWidget *widget) {
                return QRect(widget->mapTo(column, QPoint()), widget->size());
            };
            const auto shown = [column](const QWidget *widget) {
                return widget && widget->isVisibleTo(column);
            };
            QRect target;
            for (const QPointer<QWidget> &widget : must)
                if (shown(widget))
                    target |= area(widget);
            if (target.isNull())
                return;
            const int height = _scrollArea->viewport()->height() - _coveredByNotice();
            for (const QPointer<QWidget> &widget : wanted)
                if (shown(widget) && (target | area(widget)).height() + 2 * pageMargin <= height)
                    target |= area(widget);

            QScrollBar *bar = _scrollArea->verticalScrollBar();
            const int first = target.top() - pageMargin;
            const int last = target.bottom() + 1 + pageMargin - height; // the least top that shows the end
            int top = bar->value();
            if (top > first || last > first)
                top = first;
            else if (top < last)
                top = last;
            top = qBound(bar->minimum(), top, bar->maximum());
            // A heading or a button cut by the top edge would sit half under the menu bar: the view
            // moves to show it whole, or, when the target would not fit then, past it (as far as the
            // column goes). Two side by side can differ in height, so until none is cut.
            QList<const QWidget *> whole;
            for (const QWidget *widget : column->findChildren<QWidget *>())
                if ((widget->property("heading").toBool() || qobject_cast<const QPushButton *>(widget)) &&
                    shown(widget))
                    whole << widget;
            for (bool moved = true; moved;) {
                moved = false;
                for (const QWidget *heading : whole) {
                    const QRect cut = area(heading);
                    if (top <= cut.top() || top > cut.bottom())
                        continue;
                    if (cut.top() >= last)
                        top = cut.top();
                    else if (cut.bottom() + 1 <= qMin(first, bar->maximum()))
                        top = cut.bottom() + 1;
                    else
                        continue;
                    moved = true;
                }
            }
            bar->setValue(top);

            // Some layouts settle a turn or two later (a card shown for the first time, a slower
            // platform): looked at again then, which moves nothing when all is in view.
            if (passes > 1) {
                const auto alive = [](const QList<QPointer<QWidget>> &widgets) {
                    QList<QWidget *> left;
                    for (const QPointer<QWidget> &widget : widgets)
                        if (widget)
                            left << widget;
                    return left;
                };
                _reveal(alive(must), alive(wanted), passes - 1);
            }
        });
}

int HomeScreenContent::_coveredByNotice() const
{
    QWidget *viewport = _scrollArea->viewport();
    int covered = 0;
    const auto notices = window()->findChildren<TransientNotice *>(Qt::FindDirectChildrenOnly);
    for (const TransientNotice *notice : notices)
        if (notice->isVisible())
            covered = qMax(covered, viewport->height() - viewport->mapFrom(window(), notice->pos()).y());
    return qBound(0, covered, viewport->height());
}

void HomeScreenContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The notices belong to the window, which is known only once the screen is in one.
    if (!_watchingWindow && window() != this) {
        window()->installEventFilter(this);
        _watchingWindow = true;
    }
}

bool HomeScreenContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _md5Field && event->type() == QEvent::Resize)
        _fitMd5Digits();
    if (watched == window()) {
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::Resize:
            // A notice is still being made when it is added, and restacks itself on a resize.
            QTimer::singleShot(0, this, &HomeScreenContent::_keepErrorBoxClear);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomeScreenContent::_keepErrorBoxClear()
{
    const int covered = _coveredByNotice();
    const QMargins margins(pageMargin, pageMargin, pageMargin, pageMargin + covered);
    if (_cards->contentsMargins() != margins)
        _cards->setContentsMargins(margins);
    if (covered == 0 || !_errorBox->isVisible())
        return;
    // Once the column has grown by the room made, the box moves up just clear of the notice, if the
    // notice covers any of it.
    QWidget *viewport = _scrollArea->viewport();
    const QRect box(_errorBox->mapTo(viewport, QPoint()), _errorBox->size());
    if (box.bottom() > viewport->height() - covered - pageMargin && box.top() < viewport->height())
        _reveal({_errorBox}, {});
}

void HomeScreenContent::_fitMd5Digits()
{
    // Where QLineEdit draws its text: the style's contents less the text margins and the two
    // pixels it keeps at either side.
    QStyleOptionFrame option;
    option.initFrom(_md5Field);
    option.lineWidth = _md5Field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, _md5Field);
    const int room = _md5Field->style()
                         ->subElementRect(QStyle::SE_LineEditContents, &option, _md5Field)
                         .marginsRemoved(_md5Field->textMargins())
                         .width() -
                     2 * 2;
    // The hint is a little longer than the digits in English; both fit, so that the size does not
    // jump at the first digit typed.
    const QString digits(md5HexLength, u'0');
    const QString hint = _md5Field->placeholderText();
    const auto needed = [&](const QFont &font) {
        const QFontMetrics metrics(font);
        return qMax(metrics.horizontalAdvance(digits), metrics.horizontalAdvance(hint));
    };
    const qreal smallest = _md5Font.pointSizeF() * 0.75;
    QFont font = _md5Font;
    while (needed(font) > room && font.pointSizeF() - 0.25 >= smallest)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    if (font != _md5Field->font())
        _md5Field->setFont(font);
}

void HomeScreenContent::_refreshMd5Verdict()
{
    QString text;
    QColor colour = AppStyle::successText;
    switch (_controller->md5Verdict()) {
    case Md5Verdict::None:
        break;
    case Md5Verdict::MatchesDecryptedFile:
        text = _texts->md5MatchesDecryptedFile();
        break;
    case Md5Verdict::MatchesEncryptedFile:
        // The file came through intact, but that says nothing for or against the output.
        text = _texts->md5MatchesEncryptedFile();
        colour = AppStyle::text;
        break;
    case Md5Verdict::Mismatch:
        text = _texts->md5DoesNotMatch();
        colour = AppStyle::errorText;
        break;
    case Md5Verdict::MatchesEncryptedFileKeyWrong:
        text = _texts->md5MatchesEncryptedFileKeyWrong();
        colour = AppStyle::errorText;
        break;
    case Md5Verdict::Incomplete:
        text = _texts->md5Incomplete(_controller->md5Digits());
        colour = AppStyle::errorText;
        break;
    }
    _md5VerdictLabel->setText(text);
    QPalette palette = _md5VerdictLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    _md5VerdictLabel->setPalette(palette);
    _md5VerdictLabel->setVisible(!text.isEmpty());
}
