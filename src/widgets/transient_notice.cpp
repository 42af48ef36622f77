/*
 * Lays an error label over its host, stacks it with the others still up and removes it after a
 * delay. Showing, expiry and a resize of the host all end in the same restacking, which reads the
 * host's direct children, so no separate list has to be kept in step.
 */
#include "widgets/transient_notice.h"

#include "widgets/app_style.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>

namespace {

constexpr int edgeMargin = 16;
constexpr int spacing = 8;

} // namespace

TransientNotice::TransientNotice(QWidget *host, const QString &text) : QLabel(host)
{
    setObjectName("transientNoticeLabel");
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    setAccessibleName(text);
    setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 14px 16px;")
                      .arg(AppStyle::errorText.name(), AppStyle::onPrimary.name()));
    host->installEventFilter(this);
}

TransientNotice *TransientNotice::showError(QWidget *host, const QString &text, int durationMs)
{
    auto *notice = new TransientNotice(host, text);
    // Shown before the restacking, which passes over hidden notices and would leave this one
    // unplaced.
    notice->show();
    notice->raise();
    _restack(host);

    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);

    // With the notice as context, the call is dropped if the host is destroyed first.
    QTimer::singleShot(durationMs, notice, [notice] {
        // Hidden first: deleteLater() leaves it among the host's children for now, and it would
        // keep its place.
        notice->hide();
        if (QWidget *owner = notice->parentWidget())
            _restack(owner);
        notice->deleteLater();
    });
    return notice;
}

bool TransientNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parent())
        _restack(parentWidget());
    return QLabel::eventFilter(watched, event);
}

// Newest at the bottom, older ones above it, each across the window less its margins.
void TransientNotice::_restack(QWidget *host)
{
    const auto notices = host->findChildren<TransientNotice *>(Qt::FindDirectChildrenOnly);
    const int width = qMax(0, host->width() - 2 * edgeMargin);
    int bottom = host->height() - edgeMargin;
    // raise() puts the newest last among the children, so going backwards starts at the bottom. In
    // a host 400 high, notices 50 high get their tops at 334, then 276.
    for (auto it = notices.crbegin(); it != notices.crend(); ++it) {
        TransientNotice *notice = *it;
        if (notice->isHidden())
            continue;
        const int height = notice->heightForWidth(width);
        notice->setGeometry(edgeMargin, bottom - height, width, height);
        bottom -= height + spacing;
    }
}
