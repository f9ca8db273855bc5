/*
 * Keeps records in a tree whose siblings are also chained by plain next pointers: adding a child
 * links it behind the last one, so GetChild walks the children by asking each for its successor.
 */
#include "instruments/transport/link/firmware/base_data_type.h"

bool BaseDataType::GetName(std::string& name) const {
    name = name_;
    return true;
}

bool BaseDataType::SetName(const std::string& name) {
    name_ = name;
    return true;
}

BaseDataType* BaseDataType::GetChild(const BaseDataType* previous) const {
    if (previous) return previous->GetNext();
    return children_.empty() ? nullptr : children_.front().get();
}

bool BaseDataType::AddChild(std::unique_ptr<BaseDataType> child) {
    // Linked before the push, while back() is still the previous child.
    if (!children_.empty()) children_.back()->SetNext(child.get());
    children_.push_back(std::move(child));
    return true;
}

bool BaseDataType::SetNext(BaseDataType* next) {
    next_ = next;
    return true;
}

bool BaseDataType::AppendSibling(BaseDataType* sibling) {
    BaseDataType* last = this;
    while (last->GetNext()) last = last->GetNext();
    return last->SetNext(sibling);
}
