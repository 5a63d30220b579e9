// Dates and the clock.
//
// The program reads the time only through here. The real clock is the
// machine's local time; tests install a virtual clock, which stands still
// until a wait with a time-out and no key moves it on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// A calendar date, or the empty date.
class Date {
 public:
  Date() = default;  // the empty date
  static Date from_ymd(int year, int month, int day);
  // "YYYYMMDD" as stored in a table; 8 blanks (or anything invalid) is empty.
  static Date from_dbf(std::string_view text);

  bool empty() const { return jdn_ == 0; }
  int year() const;
  int month() const;
  int day() const;
  // Day of the week, 1 = Sunday ... 7 = Saturday.
  int dow() const;
  int32_t jdn() const { return jdn_; }
  Date plus_days(int n) const;

  std::string dbf() const;  // "YYYYMMDD", or 8 blanks when empty
  std::string dmy() const;  // "dd/mm/yy", or "  /  /  " when empty

  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;

 private:
  int32_t jdn_ = 0;  // Julian day number; 0 for the empty date
};

bool is_leap_year(int year);
int days_in_month(int year, int month);

// The clock of the run.
class Clock {
 public:
  virtual ~Clock() = default;
  // Local time as seconds since 1970-01-01 00:00 (local), with fractions.
  virtual double now() = 0;
  // A wait of this many seconds passed without a key (the virtual clock moves
  // on; the real one has already moved).
  virtual void waited(double seconds) = 0;
  // Let time pass (a pause of an animation); the virtual clock just moves on.
  virtual void sleep(double seconds) = 0;
  // Seconds on a clock that only goes forward, for measuring how long work
  // has run: a few nanoseconds to read, exact to a few milliseconds.
  virtual double steady() = 0;
};

// The virtual clock of the tests: starts at the given local date and time.
class VirtualClock : public Clock {
 public:
  VirtualClock(Date date, int hour, int minute, int second);
  double now() override { return static_cast<double>(us_) / 1e6; }
  void waited(double seconds) override { us_ += static_cast<int64_t>(seconds * 1e6 + (seconds >= 0 ? 0.5 : -0.5)); }
  void sleep(double seconds) override { waited(seconds); }
  // Between waits the virtual clock stands still, unless work is given a
  // cost: then every look at the steady clock finds that much time gone.
  double steady() override {
    us_ += work_us_;
    return now();
  }
  void set(Date date, int hour, int minute, int second);
  void set_work_step(double seconds);

 private:
  // Whole microseconds: ten waits of 0.1 s make exactly one second.
  int64_t us_ = 0;
  int64_t work_us_ = 0;
};

// Install a clock (nullptr: the real clock). The caller keeps ownership.
void set_clock(Clock* clock);
Clock& clock();

Date today();
// Time of day "hh:mm:ss".
std::string time_of_day();
// Seconds since midnight, with fractions.
double seconds_of_day();
// A short pause (animations).
void pause(double seconds);

}  // namespace rt
