/*
 * Binds one control to one parameter through wxWidgets validation. TransferToWindow and
 * TransferFromWindow dispatch on the parameter type, then on the control's concrete class. Stores
 * go through storeNumber or storeText, which skip equal values and open a change once with
 * begin-change; TransferFromWindow then closes it with changed. A numeric text filters keys and
 * moves its linked slider on each edit. On Enter or focus loss it first corrects and reports the
 * number in the text, then stores it.
 */
#include "framework/wx/param_validator.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>

#include "framework/wx/color_button.h"
#include "framework/wx/numeric_entry.h"
#include "framework/wx/param_events.h"
#include "framework/wx/slider_validator.h"

namespace Nw::Host::Param {
namespace {

// Choices and list boxes: the controls whose selection is an item number.
wxItemContainer* itemList(wxWindow* w) {
    if (auto* c = dynamic_cast<wxChoice*>(w)) return c;
    if (auto* l = dynamic_cast<wxListBox*>(w)) return l;
    return nullptr;
}

// -1 when nothing is selected; with several selected, the first.
long selectedItem(const wxListCtrl& list) {
    return list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Selects and focuses only item and clears every other one; -1 or an unknown item clears them all.
void selectItem(wxListCtrl& list, long item) {
    for (long i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, i == item ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Exact, case-sensitive match; -1 when no label matches, which selectItem then turns into no
// selection.
long findLabel(const wxListCtrl& list, const wxString& label) {
    for (long i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i) == label) return i;
    return -1;
}

// Whether a and b differ by more than the relative 2^-52.
bool sameNumber(double a, double b) {
    // True when the difference is at most 2^-52 times the larger magnitude, so values that differ
    // only by rounding count as equal.
    return std::fabs(a - b) <= std::ldexp(std::fmax(std::fabs(a), std::fabs(b)), -52);
}

bool isNumericKey(int key, bool isFloat) {
    // Control characters, delete and key codes above 300 pass, so editing and navigation keys
    // still work.
    if (key < 32 || key == 127 || key > 300) return true;
    // A comma is let through for integers too, where parseNumber then rejects the text.
    if ((key >= '0' && key <= '9') || key == '+' || key == '-' || key == ',') return true;
    return isFloat && (key == '.' || key == 'E' || key == 'e');
}

} // namespace

ParamValidator::ParamValidator(Param& param, Index index) : param_(&param), index_(index) {
    bindEvents();
}

ParamValidator::ParamValidator(const ParamValidator& other)
    : wxValidator(), param_(other.param_), index_(other.index_), slider_(other.slider_),
      step_(other.step_) {
    // Copy takes the base validator's state. Bind must be repeated because the handlers bound in
    // the source refer to that object, and changeBegun_ starts false.
    Copy(other);
    bindEvents();
}

void ParamValidator::bindEvents() {
    Bind(wxEVT_CHAR, &ParamValidator::onChar, this);
    Bind(wxEVT_TEXT, &ParamValidator::onText, this);
    Bind(wxEVT_TEXT_ENTER, &ParamValidator::onEnter, this);
    Bind(wxEVT_KILL_FOCUS, &ParamValidator::onKillFocus, this);
    Bind(wxEVT_SET_FOCUS, &ParamValidator::onSetFocus, this);
}

wxTextCtrl* ParamValidator::text() const {
    return dynamic_cast<wxTextCtrl*>(GetWindow());
}

bool ParamValidator::isNumericText() const {
    const Param::Type t = param_->type;
    return text() && (t == Param::Type_Int || t == Param::Type_Choice || t == Param::Type_Float);
}

void ParamValidator::linkSlider(SliderValidator* slider, double step) {
    slider_ = slider;
    step_ = step;
}

// --- Events around a change ----------------------------------------------------------------

void ParamValidator::beginChange() {
    // Repeated stores within one change send begin-change once, so the window records undo a
    // single time.
    if (changeBegun_) return;
    changeBegun_ = true;
    postParamEvent(GetWindow(), EVT_PARAM_BEGIN_CHANGE, index_, param_);
}

void ParamValidator::postChanging() {
    postParamEvent(GetWindow(), EVT_PARAM_CHANGING, index_, param_);
}

void ParamValidator::postChanged() {
    // Cleared before sending, so a store made by a handler of changed begins a new change.
    changeBegun_ = false;
    postParamEvent(GetWindow(), EVT_PARAM_CHANGED, index_, param_);
}

void ParamValidator::storeNumber(double value) {
    // Exact comparison: storing the same number posts nothing.
    if (value == param_->value.slots[0]) return;
    beginChange();
    param_->value.slots[0] = value;
}

void ParamValidator::storeText(const std::string& value) {
    if (value == param_->value.text) return;
    beginChange();
    param_->value.text = value;
}

void ParamValidator::showNumber(double value) {
    if (wxTextCtrl* t = text()) t->ChangeValue(formatNumber(value, param_->type));
}

bool ParamValidator::storeTypedNumber() {
    // Silent mode substitutes no value, so an unreadable or out-of-range text stores nothing and
    // returns false.
    const NumericEntry entry = checkNumericEntry(text()->GetValue().utf8_string(), *param_, false);
    if (!entry.valid) return false;
    storeNumber(entry.value);
    return true;
}

// --- Transfers -------------------------------------------------------------------------------

bool ParamValidator::Validate(wxWindow* parent) {
    if (!isNumericText()) return true;
    const NumericEntry entry = checkNumericEntry(text()->GetValue().utf8_string(), *param_, true);
    if (!entry.message.empty()) {
        // The corrected number goes into the text first, so the transfer that follows reads and
        // stores it.
        showNumber(entry.value);
        wxMessageBox(wxString::FromUTF8(entry.message), "Input error", wxOK | wxICON_EXCLAMATION,
                     parent);
    }
    return true;
}

bool ParamValidator::TransferToWindow() {
    wxWindow* w = GetWindow();
    const Param::Value& v = param_->value;
    switch (param_->type) {
    case Param::Type_Int:
    case Param::Type_Choice:
    case Param::Type_Index:
        if (wxItemContainer* items = itemList(w)) {
            const int n = v.integer();
            // A negative or too-large value shows no selection rather than a wrong item.
            items->SetSelection(n >= 0 && unsigned(n) < items->GetCount() ? n : wxNOT_FOUND);
        } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
            selectItem(*list, v.integer());
        } else if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
            box->SetValue(v.integer() != 0);
        } else if (text()) {
            showNumber(v.real());
        } else {
            return false;
        }
        return true;
    case Param::Type_Float: {
        if (!text()) return false;
        // An entry such as 5 for 5.00 is left as typed.
        const std::string formatted = formatNumber(v.real(), Param::Type_Float);
        // Example: stored 5 with "5" shown, or stored 1.234 with "1.23" shown, leaves the text as
        // typed; stored 2 with "1.5" shown rewrites it to "2.00".
        const auto shown = parseNumber(text()->GetValue().utf8_string(), Param::Type_Float);
        if (!shown || !(sameNumber(*shown, *parseNumber(formatted, Param::Type_Float)) ||
                        sameNumber(*shown, v.real())))
            text()->ChangeValue(formatted);
        return true;
    }
    case Param::Type_Bool:
        if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
            box->SetValue(v.boolean());
            return true;
        }
        if (auto* toggle = dynamic_cast<wxToggleButtonBase*>(w)) {
            toggle->SetValue(v.boolean());
            return true;
        }
        return false;
    case Param::Type_Text:
    case Param::Type_String: {
        const wxString s = wxString::FromUTF8(v.text);
        if (wxItemContainer* items = itemList(w))
            items->SetSelection(items->FindString(s, true));
        else if (auto* list = dynamic_cast<wxListCtrl*>(w))
            selectItem(*list, findLabel(*list, s));
        else if (text())
            text()->ChangeValue(s);
        else
            return false;
        return true;
    }
    case Param::Type_Color:
        if (auto* button = dynamic_cast<ColorButton*>(w)) {
            button->setColor(v.color());
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool ParamValidator::TransferFromWindow() {
    wxWindow* w = GetWindow();
    bool ok = true;
    switch (param_->type) {
    case Param::Type_Int:
    case Param::Type_Choice:
    case Param::Type_Index:
        if (wxItemContainer* items = itemList(w)) {
            // No selection leaves the stored value unchanged and still counts as success.
            if (items->GetSelection() != wxNOT_FOUND) storeNumber(items->GetSelection());
        } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
            if (selectedItem(*list) >= 0) storeNumber(double(selectedItem(*list)));
        } else if (param_->type == Param::Type_Index) {
            ok = false;
        } else if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
            storeNumber(box->GetValue() ? 1 : 0);
        } else if (text()) {
            // An unreadable or out-of-range text returns false and stores nothing.
            ok = storeTypedNumber();
        } else {
            ok = false;
        }
        break;
    case Param::Type_Float:
        ok = text() && storeTypedNumber();
        break;
    case Param::Type_Bool:
        if (auto* box = dynamic_cast<wxCheckBox*>(w))
            storeNumber(box->GetValue() ? 1 : 0);
        else if (auto* toggle = dynamic_cast<wxToggleButtonBase*>(w))
            storeNumber(toggle->GetValue() ? 1 : 0);
        else
            ok = false;
        break;
    case Param::Type_Text:
    case Param::Type_String:
        if (wxItemContainer* items = itemList(w)) {
            if (items->GetSelection() != wxNOT_FOUND)
                storeText(items->GetString(items->GetSelection()).utf8_string());
        } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
            if (selectedItem(*list) >= 0)
                storeText(list->GetItemText(selectedItem(*list)).utf8_string());
        } else if (text()) {
            storeText(text()->GetValue().utf8_string());
        } else {
            ok = false;
        }
        break;
    case Param::Type_Color:
        if (auto* button = dynamic_cast<ColorButton*>(w)) {
            const Color c = button->color();
            // Colours compare as a whole, and a change replaces all three slots.
            if (c != param_->value.color()) {
                beginChange();
                param_->value.slots = {c.red, c.green, c.blue};
            }
        } else {
            ok = false;
        }
        break;
    default:
        ok = false;
    }
    // Any open change is closed here, whichever branch made the store.
    if (changeBegun_) postChanged();
    return ok;
}

// --- Text events -----------------------------------------------------------------------------

void ParamValidator::onChar(wxKeyEvent& event) {
    const Param::Type t = param_->type;
    // Choice texts and other parameter types get no key filtering.
    if (!text() || (t != Param::Type_Int && t != Param::Type_Float)) {
        event.Skip();
        return;
    }
    // A character outside Latin-1 has no key code but is no part of a number either.
    const int key = event.GetKeyCode() != WXK_NONE || event.GetUnicodeKey() == WXK_NONE
                        ? event.GetKeyCode()
                        : int(event.GetUnicodeKey());
    // A rejected key is not skipped, so the character never reaches the text, and the bell sounds.
    if (isNumericKey(key, t == Param::Type_Float))
        event.Skip();
    else
        wxBell();
}

void ParamValidator::onText(wxCommandEvent& event) {
    // Skipped first so the event still goes on to other handlers.
    event.Skip();
    if (!slider_ || !isNumericText()) return;
    const NumericEntry entry = checkNumericEntry(text()->GetValue().utf8_string(), *param_, false);
    // Only moves the slider: nothing is stored until Enter or focus loss, and an out-of-range
    // number leaves the slider where it is.
    if (entry.valid) slider_->moveTo(entry.value);
}

void ParamValidator::onEnter(wxCommandEvent&) {
    // The event is not skipped, so Enter goes no further.
    commitText();
}

void ParamValidator::onKillFocus(wxFocusEvent& event) {
    event.Skip();
    // After the toolkit has finished moving the focus: a message box may open.
    CallAfter(&ParamValidator::commitText);
}

void ParamValidator::onSetFocus(wxFocusEvent& event) {
    event.Skip();
    if (isNumericText())
        CallAfter([this] {
            if (wxTextCtrl* t = text()) t->SelectAll();
        });
}

void ParamValidator::commitText() {
    if (!text()) return;
    // The top-level window parents the message box; Validate never refuses, so the transfer always
    // follows.
    Validate(wxGetTopLevelParent(GetWindow()));
    TransferFromWindow();
}

} // namespace Nw::Host::Param
