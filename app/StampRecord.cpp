/*
 * Builds a StampRecord from one stamp section of a loaded settings profile, taking the caller's
 * default for each absent key. Three local readers fix the section name and the cut length.
 * Numbers go through GetInt, long texts are kept up to kLongTextChars and short texts up to
 * kShortTextChars. `scheck` is never read here, so a caller that needs the tick reads it itself,
 * as the stamp list does.
 */
#include "app/StampRecord.h"

namespace tv::app {

// Index 3 gives "st3"; a negative index keeps its sign, so -3 gives "st-3".
std::string StampSectionName(int index) { return "st" + std::to_string(index); }

StampRecord ReadStampRecord(const platform::PrivateProfile& profile, int index,
                            const StampRecordDefaults& defaults) {
  const std::string section = StampSectionName(index);
  // The readers capture `section` by reference, which is safe only because they are used before
  // this function returns.
  const auto number = [&](const char* key, std::int32_t fallback) {
    return profile.GetInt(section, key, fallback);
  };
  const auto text = [&](const char* key, const char* fallback) {
    return profile.GetString(section, key, fallback, kLongTextChars);
  };
  const auto shortText = [&](const char* key, const char* fallback) {
    return profile.GetString(section, key, fallback, kShortTextChars);
  };
  StampRecord record;
  record.stype = number("stype", defaults.stype);
  record.sname = text("sname", defaults.sname);
  // An image stamp's picture path: never cut.
  record.stext = profile.GetString(section, "stext", defaults.stext);
  record.sact = number("sact", defaults.sact);
  record.slink = text("slink", defaults.slink);
  record.stopage = shortText("stopage", defaults.stopage);
  record.sfont = number("sfont", defaults.sfont);
  record.safont = text("safont", defaults.safont);
  record.syfont = text("syfont", defaults.syfont);
  // Size, image size, zoom, width, rotation and offsets stay short texts, cut at kShortTextChars,
  // and are converted by whoever uses them.
  record.sfsize = shortText("sfsize", defaults.sfsize);
  record.sfcolor = number("sfcolor", defaults.sfcolor);
  record.soutline = number("soutline", defaults.soutline);
  record.salign = number("salign", defaults.salign);
  record.sicus = number("sicus", defaults.sicus);
  record.simgw = shortText("simgw", defaults.simgw);
  record.simgh = shortText("simgh", defaults.simgh);
  record.slzoom = shortText("slzoom", defaults.slzoom);
  record.slcolor = number("slcolor", defaults.slcolor);
  record.slw = shortText("slw", defaults.slw);
  record.slwoh = number("slwoh", defaults.slwoh);
  record.spos = number("spos", defaults.spos);
  record.srotate = shortText("srotate", defaults.srotate);
  record.soffx = shortText("soffx", defaults.soffx);
  record.soffy = shortText("soffy", defaults.soffy);
  record.soverlay = number("soverlay", defaults.soverlay);
  return record;
}

}  // namespace tv::app
