/*
 * Wraps a property page in a dialog and wires its buttons to the page's own two-way exchange: the
 * constructor builds the window, hands the page its objects and fills the fields from them, after
 * which only button clicks move data back.
 */
#include "platform/controls/page_host.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quor::controls {

PageHost::PageHost(std::unique_ptr<PropertyPage> page, std::vector<CComPtr<IDispatch>> objects, QWidget* parent)
    : QDialog(parent), page_(page.release()) {
    setWindowTitle(QString::fromStdU16String(page_->Caption()));
    auto* layout = new QVBoxLayout(this);
    // The page has left its unique_ptr, so this parent link is what deletes it with the dialog.
    page_->setParent(this);
    layout->addWidget(page_);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(buttons);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    ok_->setDefault(true);
    // The buttons come after the page's own items in the Tab order.
    for (QPushButton* button : {ok_, cancel_, apply_}) button->setFocusPolicy(Qt::StrongFocus);
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (page_->UpdateData(true)) accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, [this] { page_->UpdateData(true); });
    // The objects go in before the first load, which reads its values from them.
    page_->SetObjects(std::move(objects));
    page_->OnInitDialog();
    page_->UpdateData(false);
}

}  // namespace quor::controls
