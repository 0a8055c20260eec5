// How a control reaches the field it shows: its focus-lost, change, click
// and selection notifications go to the field model's own handlers, so a page
// says "this control shows this field" once; and a field placed in a layout
// is its control with the control's label.
#pragma once

#include <initializer_list>

#include "fields/field.h"
#include "ui/layout.h"

namespace orn {

class Group;

// Whether an edit's change notifications (each key) reach the field's
// OnEditChange, which refuses a character the field never takes. Without it
// only leaving the control checks the text.
enum class Typing { kCheckedOnLeaving, kCheckedPerKey };

// The routes, by the kind of the field's control:
//
//   edit       focus lost        the screen row reads the control (strict)
//              change            OnEditChange, with Typing::kCheckedPerKey
//   combo box  focus lost        the screen row reads the control (strict)
//              selection change  the screen row takes the new item index (or,
//                                for a field of item texts, the control's text)
//              edit-part change  OnEditChange, with Typing::kCheckedPerKey
//   check box, radio button
//              click             the screen row takes "1" or "0"
//
// Validation stays in the field; the control only shows. The handlers go
// after any the page declared on the control and do nothing once the field
// (or group) is gone. Binding a field again replaces its handlers.
void BindField(Field& field, Typing typing = Typing::kCheckedOnLeaving);
// Field `index` of `group`, through the group's SetFromControl and
// CheckBoxClicked, so a group's own handling of its fields applies.
void BindField(Group& group, int index, Typing typing = Typing::kCheckedOnLeaving);
// Every field of the group that shows in a control.
void BindFields(Group& group, Typing typing = Typing::kCheckedOnLeaving);
// Fields of a page's own, outside any group.
void BindFields(std::initializer_list<Field*> fields, Typing typing = Typing::kCheckedOnLeaving);
// The field's control stops reporting to it.
void UnbindField(Field& field);

// A field in a layout: its control, with the control's label in front when
// it has one; nothing for a field without a control.
ui::LayoutItem LayoutItemOf(Field& field);

}  // namespace orn
