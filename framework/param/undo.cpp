// The undo history: each step is a change set holding, per index, the value before the step.
// Invariant: while a group is open (groupDepth > 0) the last undo step is the group's.

#include "framework/param/parameters.h"

#include <utility>

namespace Nw::Host::Param {

namespace {

// Marks stored values being applied, so that hooks reacting to them record nothing.
class ApplyingScope {
  public:
    explicit ApplyingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ApplyingScope() { flag_ = false; }
    ApplyingScope(const ApplyingScope&) = delete;
    ApplyingScope& operator=(const ApplyingScope&) = delete;

  private:
    bool& flag_;
};

} // namespace

void Parameters::beginGroup() {
    if (groupDepth_++ <= 0) undoList_.emplace_back();
}

void Parameters::endGroup() {
    if (groupDepth_-- <= 1) closeGroup();
}

void Parameters::closeGroup() {
    groupDepth_ = 0;
    if (!undoList_.empty() && undoList_.back().empty()) undoList_.pop_back();
}

void Parameters::recordChange(Index index) {
    const Param& p = param(index);
    if (p.has(Param::Flag_NoUndo) || applying_) return;
    redoList_.clear();
    if (groupDepth_ <= 0 || undoList_.empty()) undoList_.emplace_back();
    if (undoList_.back().contains(index)) return;
    valueWillChange(index);
    // The hook may refresh the value (the effect copies its live state in): read it after.
    undoList_.back().emplace(index, param(index).value);
}

void Parameters::recordAll() {
    beginGroup();
    for (Index i = 0; i < table_.size(); ++i)
        recordChange(i);
    endGroup();
}

void Parameters::apply(const ChangeSet& set, std::vector<ChangeSet>& target) {
    if (set.empty()) return;
    ChangeSet& saved = target.emplace_back();
    const ApplyingScope scope(applying_);
    for (const auto& [index, value] : set) {
        valueWillChange(index);
        Param& p = param(index);
        saved.emplace(index, p.value);
        p.value = value;
        valueChanged(index);
    }
}

bool Parameters::undo() {
    closeGroup();
    if (undoList_.empty()) return false;
    const ChangeSet set = std::move(undoList_.back());
    undoList_.pop_back();
    apply(set, redoList_);
    return true;
}

bool Parameters::redo() {
    closeGroup();
    if (redoList_.empty()) return false;
    const ChangeSet set = std::move(redoList_.back());
    redoList_.pop_back();
    apply(set, undoList_);
    return true;
}

bool Parameters::revertToMark() {
    closeGroup();
    if (undoMark_ == 0) return false;
    const std::uint64_t target = undoMark_ - 1;
    if (undoList_.size() < target) {
        if (redoList_.empty()) return false;
        while (undoList_.size() < target && redo()) {
        }
    } else {
        while (undoList_.size() > target)
            undo();
    }
    return true;
}

} // namespace Nw::Host::Param
