/*
 * Dates are held as a Julian day number, with 0 meaning empty, and integer formulas convert them
 * to and from year, month and day. Every reading of the time goes through the clock installed in
 * the platform, or through the stateless real clock when none is installed. split turns those
 * local seconds into a date and a time of day for today and time_of_day. pause shows the screen
 * before it sleeps.
 */
#include "runtime/system/clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "runtime/platform.h"
#include "runtime/system/busy.h"

namespace rt {
namespace {

// Turns a Gregorian date into a Julian day number, counting months from March so the leap day ends
// the year: 1970-01-01 gives a=1, yy=6769, mm=10 and 2440588.
int32_t to_jdn(int y, int m, int d) {
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// Inverse of to_jdn. mm counts months from March, so mm/10 is 1 only for January and February,
// which moves them into the next year.
void from_jdn(int32_t j, int& y, int& m, int& d) {
  int a = j + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int dd = (4 * c + 3) / 1461;
  int e = c - 1461 * dd / 4;
  int mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

int num(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

class RealClock : public Clock {
 public:
  double now() override {
    using namespace std::chrono;
    auto t = system_clock::now();
    double secs = duration<double>(t.time_since_epoch()).count();
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm local{};
    // tm_gmtoff is the local offset at that instant, so now() returns local seconds with daylight
    // saving included.
    localtime_r(&tt, &local);
    return secs + static_cast<double>(local.tm_gmtoff);
  }
  void waited(double) override {}
  double steady() override {
    // The coarse clock: a read costs a few nanoseconds, about a third of
    // the precise one's, and its ticks of a few milliseconds are plenty.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  void sleep(double seconds) override {
    // Zero or negative pauses return at once; any other pause is split into whole seconds and
    // nanoseconds.
    if (seconds <= 0) return;
    timespec ts{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
    nanosleep(&ts, nullptr);
  }
};

// Stateless: the clock in use unless one is installed.
RealClock real_clock;

Clock& clock_in_use() {
  Clock* installed = platform().clock;
  return installed ? *installed : real_clock;
}

// Local seconds since 1970 -> civil date and time (the clock's values are
// already local, so plain UTC arithmetic applies).
void split(double t, Date& date, int& h, int& mi, int& s) {
  auto whole = static_cast<int64_t>(std::floor(t));
  // Floor division puts times before 1970 on the previous day: t = -1 gives days = -1 and rest =
  // 86399, which is 23:59:59 on 1969-12-31.
  int64_t days = whole >= 0 ? whole / 86400 : (whole - 86399) / 86400;
  int64_t rest = whole - days * 86400;
  date = Date::from_ymd(1970, 1, 1).plus_days(static_cast<int>(days));
  h = static_cast<int>(rest / 3600);
  mi = static_cast<int>(rest / 60 % 60);
  s = static_cast<int>(rest % 60);
}

}  // namespace

Date Date::from_ymd(int y, int m, int d) {
  Date out;
  // Month and day are checked against the calendar, so 2023-02-29 gives the empty date.
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return out;
  out.jdn_ = to_jdn(y, m, d);
  return out;
}

Date Date::from_dbf(std::string_view t) {
  if (t.size() < 8 || !digits(t.substr(0, 8))) return {};
  return from_ymd(num(t.substr(0, 4)), num(t.substr(4, 2)), num(t.substr(6, 2)));
}

// Each field decodes the whole day number, and the empty date reports 0.
int Date::year() const {
  int y, m, d;
  from_jdn(jdn_, y, m, d);
  return empty() ? 0 : y;
}

int Date::month() const {
  int y, m, d;
  from_jdn(jdn_, y, m, d);
  return empty() ? 0 : m;
}

int Date::day() const {
  int y, m, d;
  from_jdn(jdn_, y, m, d);
  return empty() ? 0 : d;
}

// For 1970-01-01, day 2440588: (2440588 + 1) % 7 + 1 = 5, which is Thursday.
int Date::dow() const { return empty() ? 0 : static_cast<int>((jdn_ + 1) % 7) + 1; }

Date Date::plus_days(int n) const {
  Date out;
  // The empty date stays empty whatever n is.
  out.jdn_ = empty() ? 0 : jdn_ + n;
  return out;
}

std::string Date::dbf() const {
  if (empty()) return std::string(8, ' ');
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year(), month(), day());
  return buf;
}

std::string Date::dmy() const {
  if (empty()) return "  /  /  ";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", day(), month(), year() % 100);
  return buf;
}

bool is_leap_year(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && is_leap_year(y) ? 29 : kDays[m - 1];
}

VirtualClock::VirtualClock(Date date, int h, int mi, int s) { set(date, h, mi, s); }

void VirtualClock::set(Date date, int h, int mi, int s) {
  const int64_t day = date.jdn() - Date::from_ymd(1970, 1, 1).jdn();
  // Counts whole microseconds from local midnight of 1970-01-01: 1970-01-02 00:00:01 gives (86400
  // + 1) * 1000000.
  us_ = (day * 86400 + int64_t{h} * 3600 + int64_t{mi} * 60 + s) * 1000000;
}

// Rounded to whole microseconds, the unit that steady() adds at each read.
void VirtualClock::set_work_step(double seconds) { work_us_ = std::llround(seconds * 1e6); }

void set_clock(Clock* c) { platform().clock = c; }

Clock& clock() { return clock_in_use(); }

Date today() {
  Date d;
  int h, mi, s;
  split(clock_in_use().now(), d, h, mi, s);
  return d;
}

std::string time_of_day() {
  Date d;
  int h, mi, s;
  split(clock_in_use().now(), d, h, mi, s);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
  return buf;
}

double seconds_of_day() {
  double t = clock_in_use().now();
  // Floor keeps the result within 0..86400 for times before 1970 too.
  double day = std::floor(t / 86400.0) * 86400.0;
  return t - day;
}

}  // namespace rt

namespace rt {
void pause(double seconds) {
  before_pause();
  clock_in_use().sleep(seconds);
}
}  // namespace rt
