/*
 * Keeps one status item's state locally and mirrors it to the windowing backend. Each setter edits
 * that state and pushes the whole of it, not just the changed field. Choices come back as an index
 * through the callback registered in the constructor.
 */
#include "platform/screens/StatusItem.h"

#include "platform/screens/Windowing.h"

namespace velmor::screens {

StatusItem::StatusItem() : self(std::make_shared<StatusItem*>(this))
{
    std::weak_ptr<StatusItem*> weak = self;
    id = windowing().addStatusItem([weak](int index) {
        auto alive = weak.lock();
        // The slot may be gone, or already nulled by the destructor while another call still holds
        // it.
        if (!alive || !*alive) return;
        StatusItem& item = **alive;
        if (index == kButtonClicked && item.action) {
            const auto onClick = item.action; // it may remove the item
            onClick();
            return;
        }
        // A button click with no action set arrives here as -1 and is dropped, as is an index past
        // the end of a menu that has since shrunk.
        if (index < 0 || index >= int(item.current.menu.size())) return;
        // A copy: the action may rebuild the menu or remove the item.
        const MenuItem chosen = item.current.menu[size_t(index)];
        if (chosen.isSeparator || !chosen.isEnabled || !chosen.action) return;
        chosen.action();
    });
}

StatusItem::~StatusItem()
{
    *self = nullptr;
    windowing().removeStatusItem(id);
}

void StatusItem::setImage(const QImage& image, bool isTemplate)
{
    current.image = image;
    current.isTemplate = isTemplate;
    push();
}

void StatusItem::setToolTip(const QString& toolTip)
{
    current.toolTip = toolTip;
    push();
}

void StatusItem::setMenu(std::vector<MenuItem> items)
{
    current.menu = std::move(items);
    push();
}

std::optional<platform::ScreenRect> StatusItem::buttonScreenFrame() const { return windowing().statusItemButtonFrame(id); }

void StatusItem::push() { windowing().updateStatusItem(id, current); }

} // namespace velmor::screens
