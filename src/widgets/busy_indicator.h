#pragma once

#include <QTimer>
#include <QWidget>

// A spinning circular progress indicator for a wait of unknown length. It only animates while it
// is on screen.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool isSpinning() const { return _timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer _timer;
    int _step = 0;
};
