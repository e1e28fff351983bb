// One stamp section ("st0", "st1", ...) of the settings file in memory, and
// the names and limits of the settings file that every reader shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/PrivateProfile.h"

namespace tv::app {

// The section of the output settings, the page range and the stamp count.
inline constexpr const char* kSetSection = "Set";
// The stamp count is read up to this many sections, whatever the file says.
inline constexpr int kMaxStampSections = 1000;
// Longest texts kept of the values read into the long and the short text
// fields (paths are never cut).
inline constexpr std::size_t kLongTextChars = 255;
inline constexpr std::size_t kShortTextChars = 31;

// "st" followed by the section number in decimal.
std::string StampSectionName(int index);

// Numbers that the file holds as text stay text here; the batch run
// converts them where it uses them.
struct StampRecord {
  std::int32_t scheck = 0;
  std::int32_t stype = 0;  // 0 text, 1 image, 2 line
  std::string sname;
  std::string stext;  // the text with its codes, or an image stamp's picture path
  std::int32_t sact = 0;
  std::string slink;
  std::string stopage;
  std::int32_t sfont = 0;  // 0 standard font (safont), 1 installed font (syfont)
  std::string safont;
  std::string syfont;
  std::string sfsize;
  std::int32_t sfcolor = 0;  // 0x00BBGGRR
  std::int32_t soutline = 0;
  std::int32_t salign = 0;
  std::int32_t sicus = 0;
  std::string simgw;
  std::string simgh;
  std::int32_t slwoh = 0;
  std::string slzoom;
  std::int32_t slcolor = 0;
  std::string slw;
  std::int32_t spos = 0;
  std::string srotate;
  std::string soffx;
  std::string soffy;
  std::int32_t soverlay = 0;

  bool operator==(const StampRecord&) const = default;
};

// What a reader takes for a key that is absent. The readers differ in a few
// defaults; these are the batch run's.
struct StampRecordDefaults {
  std::int32_t stype = 0;
  const char* sname = "Text Stamp";
  const char* stext = "Stamp";
  std::int32_t sact = 0;
  const char* slink = "http://www.";
  const char* stopage = "1";
  std::int32_t sfont = 0;
  const char* safont = "Times-Roman";
  const char* syfont = "";
  const char* sfsize = "12";
  std::int32_t sfcolor = 255;
  std::int32_t soutline = 0;
  std::int32_t salign = 0;
  std::int32_t sicus = 0;
  const char* simgw = "100";
  const char* simgh = "100";
  std::int32_t slwoh = 0;
  const char* slzoom = "100";
  std::int32_t slcolor = 0;
  const char* slw = "1";
  std::int32_t spos = 0;
  const char* srotate = "0";
  const char* soffx = "0";
  const char* soffy = "0";
  std::int32_t soverlay = 0;
};

// Reads every key of section "st<index>" except `scheck`, which stays 0.
StampRecord ReadStampRecord(const platform::PrivateProfile& profile, int index,
                            const StampRecordDefaults& defaults = {});

}  // namespace tv::app
