#pragma once

// What the profile screens need to know about an avatar value, over the wardrobe's own rules:
// whether a value is an octopus costume, whether it is a photo, and a random preset outfit to start
// from. Drawing belongs to the components.

#include <QString>
#include <functional>

namespace kiwa::frame::settings {

// Uniform integer in [0, bound); tests pass a fixed sequence.
using RandomIndex = std::function<int(int bound)>;
RandomIndex systemRandomIndex();

// A costume value: a text that begins with "{" and is a JSON object of type "octo". Slots naming
// unknown parts are the renderer's to drop; they don't make the value something else.
bool isCostumeValue(const QString& value);
// An http:// or https:// address of a photo.
bool isPhotoUrl(const QString& value);
// One of the eleven preset outfits, encoded with the slots in their fixed order.
QString randomPresetCostume(const RandomIndex& random);
// The colour a placeholder draws for an avatar value: the body part's hue for a costume, a hue
// derived from the text otherwise. Stable for equal values.
QString placeholderTint(const QString& value);

} // namespace kiwa::frame::settings
