#pragma once
// An effect's parameter table with its undo/redo history, change hooks and preset files.
//
// Getters take the index; setters take the value, then the index. Setters neither call the
// change hooks nor record undo: a caller changing a value from the user interface brackets it
//   recordChange(i); setX(v, i);              (one step)
//   beginGroup(); ...recordChange/setX...; endGroup();   (any number of changes, one step)
// and then applies it. The framework calls valueChanged only when it applies stored values:
// undo, redo, revertToMark and resetToDefaults.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/param/param.h"

namespace Nw::Host::Param {

class Parameters {
  public:
    // The values a step replaced, by index, each as it was before the step's first change.
    using ChangeSet = std::map<Index, Param::Value>;

    Parameters() = default;
    // Copies the table, both histories, the mark and the group depth.
    Parameters(const Parameters& other);
    // The same copy; virtual so that a set assigned through any static type runs the most
    // derived override.
    virtual Parameters& operator=(const Parameters& other);
    virtual ~Parameters() = default;

    // --- The table ----------------------------------------------------------------------
    // Appends a parameter and returns its index.
    Index add(Param param);
    std::size_t size() const { return table_.size(); }
    // Throw Nw::Exception for an index outside the table.
    const Param& param(Index index) const;
    Param& param(Index index);

    // --- Change hooks (empty here) --------------------------------------------------------
    virtual void valueWillChange(Index) {}
    virtual void valueChanged(Index) {}
    virtual void allWillChange(); // valueWillChange for every index in order
    virtual void allChanged();    // valueChanged for every index in order
    // Each value back to its default, each followed by valueChanged, in index order.
    virtual void resetToDefaults();

    // --- Values -----------------------------------------------------------------------------
    virtual double getFloat(Index index) const;
    virtual std::int32_t getInt(Index index) const;
    virtual bool getBool(Index index) const;
    virtual Color getColor(Index index) const;
    virtual Point getPoint(Index index) const; // scaled by getPointScale
    virtual const std::string& getText(Index index) const;

    // setFloat and setInt clamp to [minValue, maxValue] (NaN takes minValue; a Type_Index, a
    // list selection, is not clamped); the others store as given; setPoint divides by
    // getPointScale.
    virtual void setFloat(double value, Index index);
    virtual void setInt(std::int32_t value, Index index);
    virtual void setBool(bool value, Index index);
    virtual void setColor(Color value, Index index);
    virtual void setPoint(Point value, Index index);
    virtual void setText(std::string value, Index index);

    // Variants at a time: the time is ignored, and the setters store without clamping.
    virtual double getFloat(Index index, double time) const;
    virtual std::int32_t getInt(Index index, double time) const;
    virtual bool getBool(Index index, double time) const;
    virtual Color getColor(Index index, double time) const;
    virtual Point getPoint(Index index, double time) const;
    virtual const std::string& getText(Index index, double time) const;
    virtual void setFloat(double value, Index index, double time);
    virtual void setInt(std::int32_t value, Index index, double time);
    virtual void setBool(bool value, Index index, double time);
    virtual void setColor(Color value, Index index, double time);
    virtual void setPoint(Point value, Index index, double time);
    virtual void setText(std::string value, Index index, double time);

    // --- Host hooks -------------------------------------------------------------------------
    // Whether changing a Flag_AffectsAll parameter needs a full rebuild: false here.
    virtual bool needsRebuild() const { return false; }
    // Called after such a change: nothing here.
    virtual void rebuild(Index) {}
    // The factors from stored points to the coordinates the host shows: (1, 1) here. Points
    // are stored independent of the size of the image the host currently shows.
    virtual Point getPointScale() const { return {1.0, 1.0}; }

    // --- Undo history (undo.cpp) ------------------------------------------------------------
    // Opens a group (nested groups join the outer one); its changes form one step.
    void beginGroup();
    void endGroup();
    // Ends any open group; an empty last step is dropped.
    void closeGroup();
    // Keeps the value before a change: call it before modifying the value. Within one step
    // only the first change of an index is kept. Does nothing for Flag_NoUndo parameters and
    // while undo, redo or revertToMark applies stored values.
    void recordChange(Index index);
    // All parameters as one step.
    void recordAll();
    // Each returns true when values changed.
    bool undo();
    bool redo();
    // Undoes or redoes until the history is back at the marked depth.
    bool revertToMark();
    // Marks the present depth for revertToMark.
    void setMark() { undoMark_ = undoList_.size() + 1; }

    const std::vector<ChangeSet>& undoList() const { return undoList_; }
    const std::vector<ChangeSet>& redoList() const { return redoList_; }
    std::uint64_t undoMark() const { return undoMark_; } // undo depth + 1; 0: no mark
    std::int32_t groupDepth() const { return groupDepth_; }

    // --- Preset files (preset.cpp) ----------------------------------------------------------
    // Writes every parameter without Flag_NotInPresets; replaces the file only once the whole
    // text is written. Throws Nw::SysException or Nw::Exception naming the file or the value.
    virtual void savePreset(const std::filesystem::path& path, std::string_view pluginName,
                            std::string_view version) const;
    // Resets to defaults, then takes the values the file names, unclamped and without calling
    // the change hooks. A file that cannot be opened throws Nw::SysException and changes
    // nothing.
    virtual void loadPreset(const std::filesystem::path& path);

  private:
    // Replays a step's values, saving the present ones as a step of target.
    void apply(const ChangeSet& set, std::vector<ChangeSet>& target);

    std::vector<Param> table_;
    std::vector<ChangeSet> undoList_;
    std::vector<ChangeSet> redoList_;
    std::uint64_t undoMark_ = 0;
    std::int32_t groupDepth_ = 0;
    bool applying_ = false; // inside apply: recordChange does nothing
};

} // namespace Nw::Host::Param
