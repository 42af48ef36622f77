#pragma once

#include <QLabel>

// A message that floats over the bottom of a window and goes away by itself. Every call shows a
// notice of its own; notices still on screen move up to make room for the newest one.
class TransientNotice : public QLabel
{
    Q_OBJECT

public:
    static constexpr int defaultDurationMs = 4000;

    // host is the window to float over. The notice belongs to host and deletes itself.
    static TransientNotice *showError(QWidget *host, const QString &text, int durationMs = defaultDurationMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TransientNotice(QWidget *host, const QString &text);
    static void _restack(QWidget *host);
};
