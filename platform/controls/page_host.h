#pragma once
// The page host: a dialog showing one property page with OK, Cancel and
// Apply. OK and Apply save the page to the controls it edits (OK closes
// only when the save passed); Cancel closes without saving. Enter is OK
// and Esc is Cancel.
#include <memory>

#include <QDialog>

#include "platform/controls/property_page.h"

class QPushButton;

namespace quor::controls {

class PageHost : public QDialog {
public:
    // Shows `page` (the host owns it) editing `objects`, loaded once started.
    PageHost(std::unique_ptr<PropertyPage> page, std::vector<CComPtr<IDispatch>> objects, QWidget* parent = nullptr);

    PropertyPage& Page() const { return *page_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }

private:
    PropertyPage* page_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
};

}  // namespace quor::controls
