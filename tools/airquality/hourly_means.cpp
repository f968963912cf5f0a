/*
 * Sums PM2.5 and PM10 rows per hour in a ring of NowCastHours slots, with the seconds of each hour
 * the rows cover. AirQualityAt reads back the hours ending at an instant, using only well-covered
 * ones, for the NowCast AQI and the CAQI.
 */
#include "airquality/hourly_means.h"

#include <algorithm>

#include "airquality/caqi.h"

namespace {

constexpr int64_t SecondsPerHour = 3600;
constexpr int64_t RowSeconds = 300;  // dustlog's report period

int64_t HourOf(int64_t instant) {
  // Floors towards minus infinity, so instant -1 lands in hour -1, not hour 0.
  return instant >= 0 ? instant / SecondsPerHour : -((-instant + SecondsPerHour - 1) / SecondsPerHour);
}

size_t SlotOf(int64_t hour) {
  const int64_t slot = hour % NowCastHours;
  return static_cast<size_t>(slot < 0 ? slot + NowCastHours : slot);
}

struct HourMeansT {
  std::optional<double> Pm25;
  std::optional<double> Pm10;
};

HourMeansT MeansOf(const HourlyMeansT& means, int64_t hour) {
  const HourSumT& sum = means.Hours[SlotOf(hour)];
  // A slot taken over by another hour, short coverage or no rows give no means.
  if (sum.Hour != hour || sum.Covered < CountingHourSeconds || sum.Rows == 0) return {};
  const double rows = static_cast<double>(sum.Rows);
  return {static_cast<double>(sum.Pm25Sum) / rows, static_cast<double>(sum.Pm10Sum) / rows};
}

HourSumT& SumOf(HourlyMeansT& means, int64_t hour) {
  HourSumT& sum = means.Hours[SlotOf(hour)];
  if (sum.Hour != hour) sum = HourSumT{.Hour = hour};
  return sum;
}

}  // namespace

void AddRow(HourlyMeansT& means, int64_t instant, uint32_t pm25, uint32_t pm10) {
  // The first row counts as a full period; later rows cover the gap since the one before, clamped
  // to 0..300 s.
  const int64_t covered =
      means.Started ? std::clamp(instant - means.LastInstant, int64_t{0}, RowSeconds) : RowSeconds;
  means.Started = true;
  means.LastInstant = instant;

  const int64_t hour = HourOf(instant);
  // A row at 10:02 covering 300 s gives 120 s to 10:00-11:00 and the other 180 s to the hour
  // before.
  const int64_t inHour = std::min(covered, instant - hour * SecondsPerHour);
  HourSumT& sum = SumOf(means, hour);
  sum.Covered += inHour;
  sum.Rows += 1;
  sum.Pm25Sum += pm25;
  sum.Pm10Sum += pm10;
  // The row on the hour, and the first rows of an hour, report on the end of the hour before.
  if (covered > inHour) SumOf(means, hour - 1).Covered += covered - inHour;
}

AirQualityT AirQualityAt(const HourlyMeansT& means, int64_t instant) {
  const int64_t hour = HourOf(instant);
  std::array<std::optional<double>, NowCastHours> pm25{};
  std::array<std::optional<double>, NowCastHours> pm10{};
  for (int back = 0; back < NowCastHours; ++back) {
    const HourMeansT hourMeans = MeansOf(means, hour - back);
    pm25[back] = hourMeans.Pm25;
    pm10[back] = hourMeans.Pm10;
  }

  AirQualityT quality;
  quality.Pm25NowCast = NowCast(PollutantT::Pm25, pm25);
  quality.Pm10NowCast = NowCast(PollutantT::Pm10, pm10);
  if (quality.Pm25NowCast && quality.Pm10NowCast)
    quality.Aqi = std::max(UsAqi(PollutantT::Pm25, *quality.Pm25NowCast),
                           UsAqi(PollutantT::Pm10, *quality.Pm10NowCast));

  // The CAQI takes the current hour when it is complete, otherwise the hour before.
  const int newest = pm25[0] ? 0 : 1;
  if (pm25[newest] && pm10[newest])
    quality.Caqi = std::max(Caqi(PollutantT::Pm25, *pm25[newest]), Caqi(PollutantT::Pm10, *pm10[newest]));
  return quality;
}
