// The display list as text, for the end-to-end tests and a person looking into a scripted run:
// what the player sees without reading pixels. describeDisplayTree walks the tree under a root
// depth first and writes one JSON object a line, in a JSON array:
//   {"i":3,"parent":1,"class":"CustomButton","name":"button_ok","export":"",
//    "visible":true,"shown":true,"enabled":true,"text":"Okay","bounds":[10,20,90,60]}
// "i" counts the objects in the walk's order (the root is 0, its parent -1); "class" is the
// object's C++ class without the engine's namespace; "name" is the instance name its parent
// clip gives it (a button: the button's own name); "export" is a clip's export name; "visible"
// is the object's own flag and "shown" whether it and every ancestor are visible; "enabled" is
// only written for buttons, "text" only for text fields; "bounds" (left, top, right, bottom in
// stage units, rounded) only for shown objects. Runs on the game's frame thread, between
// frames.
#pragma once

#include <string>

namespace ostrel {

class DisplayObject;

std::string describeDisplayTree(DisplayObject* root);

}  // namespace ostrel
