/*
 * Lets a button take Return and Enter as clicks: clickOnReturn installs a ReturnClicks filter
 * parented to the button, so the filter lives and dies with it.
 */
#include "platform/returnkey.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace camsd {

namespace {

class ReturnClicks final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Keypad Enter carries KeypadModifier, which is masked off so that it counts as
            // unmodified; Shift or Ctrl with Return passes on to the button.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                if (auto* button = qobject_cast<QAbstractButton*>(watched); button && button->isEnabled()) {
                    button->click();
                    // Consumed, so the button does not also handle the press.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void clickOnReturn(QAbstractButton* button)
{
    button->installEventFilter(new ReturnClicks(button));
}

} // namespace camsd
