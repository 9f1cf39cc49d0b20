// What the scene commands and the screen effects share: the scene layers of
// the record, picture names and lookup, the tint tables, the effect step,
// and the placeholder switch of the debug menu.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/DIBitmap.h"

namespace talex {

class CScript;
class CDIBSprite;
struct tagSAVE_DATA;

// Debug menu "仮データを自動作成する": a missing picture is shown as a grey
// placeholder instead of being reported.
extern bool g_makePlaceholders;
// The time (seconds, the clock's local time) at which a non-zero
// background effect was switched on; read by the message window.
extern int64_t g_bgEffectStart;

namespace scene {

constexpr int kSnapshotSlot = 18;
constexpr int kCharacterSlots[3] = {10, 12, 14};

// Flags of the character tint and the positions.
constexpr int kFlagTintRed = 2037;
constexpr int kFlagHue = 2040;
constexpr int kFlagBgEffect = 2043;

// The record's layer index (0-4) of a layer slot (0, 10, 12, 14, 16), -1
// for any other slot.
int RecordIndex(int slot);
// Writes a layer's name (at most 63 bytes) or its position and levels.
void RecordName(tagSAVE_DATA& record, int index, const std::string& name);
std::string RecordedName(const tagSAVE_DATA& record, int index);
void RecordProps(tagSAVE_DATA& record, int index, int x, int y, int brightness, int opacity);
// The x position a def_sp_* command stored at `flag` (16 bits, signed).
int PositionFlag(const tagSAVE_DATA& record, int flag);

// A picture argument: names that start with a two-byte character are
// replaced by their define value; "&F<n>" takes the text stored from flag n.
std::string PictureName(CScript& script, std::string token);
// "cg\<name>.bmp" when it exists, else "cg\<name>.psd" (reported when
// missing unless `quiet`); empty when neither exists.
std::string PicturePath(CScript& script, const std::string& name, bool quiet);
// Loads a picture into a sprite: the file, else the placeholder when the
// debug switch is on. False when nothing was loaded (already reported).
bool LoadPicture(CScript& script, CDIBSprite& sprite, const std::string& name);
// The grey 800x600 placeholder of a missing picture.
bool MakePlaceholder(CDIBSprite& sprite, const std::string& name);
// Recolours a character picture by the tint flags 2037-2042.
void ApplyCharacterTint(const tagSAVE_DATA& record, CDIBSprite& sprite);
// Exchanges two slots' sprites; the next redraw composes again.
void SwapSlots(int a, int b);
// The effect speed step for the [Effect] Speed setting.
int EffectStep();
// Releases a slot and clears its layer name.
void ReleaseSlot(tagSAVE_DATA& record, int slot);

// The picture tint table (content.ini [PictureTint], else the built-in
// rows): the preset of a background name, -1 when it has none.
int PictureTintPreset(const std::string& cp932Name);
// The three tint presets filled by set_rgb_ex1..3.
void SetTintPreset(int preset, int red, int green, int blue);
void TintPreset(int preset, int rgb[3]);
// Forgets the table read from content.ini (a new game folder, or a test).
void ReloadPictureTints();

// One step of the character cross-fade by pixels: the rows of `rect` of
// `dst` become the mix of `newPic` and `oldPic` (all of width `pitch`).
void CrossFadeRect(uint32_t* dst, const uint32_t* newPic, const uint32_t* oldPic, int pitch,
                   const FrameBounds& rect, int progress);

}  // namespace scene
}  // namespace talex
