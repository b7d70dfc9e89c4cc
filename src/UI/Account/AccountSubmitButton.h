#pragma once

#include <QPushButton>
#include <QTimer>

namespace ovix {

// The form's "Entrar": while busy its label is drawn transparent, so the
// button keeps its width, and a small spinning indicator stands centred over
// it; assistive technologies then hear "Entrando". Main thread.
class AccountSubmitButton final : public QPushButton
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Entrar");
    static inline const QString kBusyName = QStringLiteral("Entrando");

    explicit AccountSubmitButton(QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followBusy();

    bool m_busy = false;
    int m_step = 0;
    QTimer m_spin;
};

} // namespace ovix
