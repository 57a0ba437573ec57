#pragma once
// A column of toasts drawn by the toast view itself, over a backdrop with dark, warm and light parts
// so that translucent fills show. For tour pictures of toasts. Main thread.

#include "toasts/HUDConfig.h"

#include <QWidget>

#include <vector>

namespace velmor::tour {

class ToastSheet : public QWidget {
public:
    explicit ToastSheet(const std::vector<HUDConfig>& toasts);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kWidth = 640;
};

} // namespace velmor::tour
