#include "widgets/user_guide_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_style.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The guide is wrapped short of this many columns; the few longer lines (messages quoted whole)
// wrap in the card rather than make it as wide as they are.
constexpr int readingColumns = 100;
// Room between the text and the scroll bar.
constexpr int textGap = 8;
// The least that still reads as a text to scroll, on the smallest screen.
constexpr int leastLines = 6;

bool isUnderline(const QString &line)
{
    return line.size() >= 3 && std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u'-'; });
}

} // namespace

UserGuideDialog::UserGuideDialog(const AppLocalizations &texts, const QLocale &locale, QWidget *parent)
    : PopupDialog(parent), _scroll(new QScrollArea(this))
{
    setObjectName("userGuideDialog");
    setTitle(texts.userGuide());
    // Read out with the title when the card opens, as the steps were before the guide came under them.
    setAccessibleDescription(texts.userGuideContent());

    _scroll->setObjectName("userGuideScrollArea");
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(_scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, textGap, 0);
    column->setSpacing(8);

    QLabel *steps = AppStyle::makeLabel(content);
    steps->setObjectName("popupDialogText");
    steps->setText(texts.userGuideContent());
    column->addWidget(steps);

    // The guide's own layout (indented quotes, numbered steps, lines wrapped at a column) reads
    // right only in a fixed-width font, as in the text file.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics fixedMetrics(fixed);
    int widest = 0;
    const QString whole = guide(locale);
    for (const int number : shownSections) {
        const std::optional<Section> part = section(whole, number);
        // The guide is compiled in, and the tests read every section shown: a missing one is a build
        // fault.
        Q_ASSERT_X(part.has_value(), "UserGuideDialog", "a section of the user guide is missing");
        if (!part)
            continue;
        column->addSpacing(12);
        QLabel *heading = AppStyle::makeLabel(content);
        heading->setObjectName(QStringLiteral("guideSection%1HeadingLabel").arg(number));
        heading->setText(part->heading);
        QFont headingFont = heading->font();
        headingFont.setBold(true);
        heading->setFont(headingFont);
        column->addWidget(heading);

        QLabel *body = AppStyle::makeLabel(content);
        body->setObjectName(QStringLiteral("guideSection%1Label").arg(number));
        body->setFont(fixed);
        body->setText(part->body);
        column->addWidget(body);
        for (const QString &line : part->body.split(u'\n'))
            widest = qMax(widest, fixedMetrics.horizontalAdvance(line));
    }
    column->addStretch(1);
    _scroll->setWidget(content);
    // On the card's own white, as the steps were before they scrolled; the scroll area would paint
    // its content and itself in the window's grey.
    content->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    body()->addWidget(_scroll);

    QPushButton *close = addCloseButton(texts.closeDialog());
    close->setObjectName("userGuideCloseButton");

    _fitTheScreen(qMin(widest, fixedMetrics.horizontalAdvance(QString(readingColumns, u'0'))));
}

void UserGuideDialog::_fitTheScreen(int textWidth)
{
    ensurePolished();
    const QSize room = this->room();
    const QMargins margins = layout()->contentsMargins();
    const int bar =
        _scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _scroll->verticalScrollBar());
    const int width = qMin(textWidth + textGap + bar, room.width() - margins.left() - margins.right());
    _scroll->setFixedWidth(width);
    // Measured with the scroll bar there, which it is whenever the guide is taller than the room.
    const int wanted = _scroll->widget()->layout()->totalHeightForWidth(width - bar);
    fitHeight(_scroll, wanted, leastLines * fontMetrics().lineSpacing());
}

QString UserGuideDialog::guide(const QLocale &locale)
{
    QFile file(QStringLiteral(":/guide/guide-%1.txt").arg(QLocale::languageToCode(locale.language())));
    // Every language of the catalogue has its guide compiled in; the tests read both.
    const bool opened = file.open(QIODevice::ReadOnly);
    Q_ASSERT_X(opened, "UserGuideDialog", "user guide missing from the resources");
    return opened ? QString::fromUtf8(file.readAll()) : QString();
}

std::optional<UserGuideDialog::Section> UserGuideDialog::section(const QString &guide, int number)
{
    // A heading is a line with a line of "-" under it; the guide's title, underlined with "=", is
    // none.
    const QStringList lines = guide.split(u'\n');
    const auto isHeading = [&lines](qsizetype at) {
        return at + 1 < lines.size() && !lines[at].trimmed().isEmpty() && isUnderline(lines[at + 1]);
    };
    const QString numbered = QString::number(number) + QStringLiteral(". ");
    for (qsizetype at = 0; at < lines.size(); ++at) {
        if (!isHeading(at) || !lines[at].startsWith(numbered))
            continue;
        qsizetype end = at + 2;
        while (end < lines.size() && !isHeading(end))
            ++end;
        QStringList body = lines.mid(at + 2, end - at - 2);
        while (!body.isEmpty() && body.constFirst().trimmed().isEmpty())
            body.removeFirst();
        while (!body.isEmpty() && body.constLast().trimmed().isEmpty())
            body.removeLast();
        return Section{lines[at], body.join(u'\n')};
    }
    return std::nullopt;
}
