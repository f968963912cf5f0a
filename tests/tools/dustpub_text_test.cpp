// dustpub's pure functions: what goes on the wire, into the metrics file and
// into the saved position, checked without a broker.

#include <array>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "airquality/now_cast.h"
#include "dustpub/broker_url.h"
#include "dustpub/discovery.h"
#include "dustpub/metrics_text.h"
#include "dustpub/row_json.h"
#include "dustpub/start_point.h"
#include "dustpub/state_record.h"
#include "dustpub/topic_names.h"
#include "fixture_log.h"

namespace {

// Each of the twelve values differs, so every key in the output can be matched to its own number;
// the last is the largest 32-bit unsigned value, so values must be printed in full, never wrapped
// or signed.
LogRowT SampleRow() {
  LogRowT row;
  row.Time = {2026, 12, 12, 19, 26, 20};
  row.Values = {1, 2, 3, 4, 5, 6, 700, 800, 900, 10, 11, 4294967295u};
  return row;
}

// The offset is in seconds, so 3600 gives the "+01:00" suffix; with no air-quality argument all
// four index keys are written as null, and the keys keep one fixed order, which lets the whole
// string be compared at once.
TEST(RowJson, CarriesTheTimeWithItsOffsetTheTwelveValuesByNameAndNullsForIndicesNotYetKnown) {
  EXPECT_EQ(RowJson(SampleRow(), 3600),
            R"({"time":"2026-12-12T19:26:20+01:00","pm1_0":1,"pm2_5":2,"pm10":3,"pm1_0_env":4,"pm2_5_env":5,)"
            R"("pm10_env":6,"gt0_3um":700,"gt0_5um":800,"gt1_0um":900,"gt2_5um":10,"gt5_0um":11,)"
            R"("gt10um":4294967295,"pm2_5_nowcast":null,"pm10_nowcast":null,"aqi":null,"caqi":null})");
}

// The NowCasts as the index reads them, whatever binary fraction holds them:
// the published example's 17.4, and whole micrograms for PM10.
TEST(RowJson, AirQualityToTheStepTheIndexTruncatesTo) {
  // Twelve hourly concentrations, NowCastHours of them, fed to both pollutants: PM2.5 keeps one
  // decimal, 17.4, while PM10 is reported in whole micrograms, 17.
  const std::array<std::optional<double>, NowCastHours> example = {13, 16, 10, 21, 74, 64,
                                                                   53, 82, 90, 75, 80, 50};
  AirQualityT air;
  air.Pm25NowCast = NowCast(PollutantT::Pm25, example);
  air.Pm10NowCast = NowCast(PollutantT::Pm10, example);
  air.Aqi = 66;
  air.Caqi = 8;
  // An offset of 0 makes the time end in "+00:00"; only the tail is searched, since the row part
  // is checked by the test above.
  const std::string text = RowJson(SampleRow(), 0, air);
  EXPECT_NE(text.find(R"("gt10um":4294967295,"pm2_5_nowcast":17.4,"pm10_nowcast":17,"aqi":66,"caqi":8})"),
            std::string::npos)
      << text;
  // Each optional falls back to null on its own: with PM10 and the US index reset, the CAQI still
  // prints 8.
  air.Pm10NowCast.reset();
  air.Aqi.reset();
  EXPECT_NE(
      RowJson(SampleRow(), 0, air).find(R"("pm2_5_nowcast":17.4,"pm10_nowcast":null,"aqi":null,"caqi":8})"),
      std::string::npos);
}

// The sign comes from the offset and the minutes from its remainder: -(3 * 3600 + 1800) = -12600 s
// is 3 h 30 min west, "-03:30"; 5 * 3600 + 2700 = 20700 s is "+05:45".
TEST(RowJson, OffsetsWestOfUtcAndInHalfHours) {
  const CivilTimeT time{2024, 1, 2, 3, 4, 5};
  EXPECT_EQ(IsoTimeWithOffset(time, 0), "2024-01-02T03:04:05+00:00");
  EXPECT_EQ(IsoTimeWithOffset(time, -5 * 3600), "2024-01-02T03:04:05-05:00");
  EXPECT_EQ(IsoTimeWithOffset(time, -(3 * 3600 + 1800)), "2024-01-02T03:04:05-03:30");
  EXPECT_EQ(IsoTimeWithOffset(time, 5 * 3600 + 2700), "2024-01-02T03:04:05+05:45");
}

TEST(Discovery, OneDeviceWithTheTwelveValuesTheNowCastsAndTheIndices) {
  // Fields by position: discovery prefix, sensor id, state topic, availability topic, version,
  // support URL and the expiry in seconds that comes back as expire_after.
  const DiscoveryInfoT info{"homeassistant",
                            "Pi-port-0",
                            "dustlog/Pi-port-0/state",
                            "dustlog/Pi-port-0/availability",
                            "1.0",
                            "https://dust.example/help",
                            900};
  // Home Assistant's own spelling: U+03BC, not the micro sign U+00B5.
  const std::string massUnit = "\xce\xbcg/m\xc2\xb3";
  // One row per state key, in the order StateKey numbers them; the table's index must match
  // StateKey(index) or every later check reads the wrong expectations.
  struct ExpectedT {
    const char* Key;
    const char* DeviceClass;  // "" for none
    bool Mass;                // else a count, or no unit at all for an index
    bool Enabled;
  };
  // The first ValueCount keys are the log's twelve values (six masses, six counts), the rest the
  // two NowCasts and two indices; only the standard masses, NowCasts and indices are enabled by
  // default.
  const ExpectedT expected[StateKeyCount] = {
      {"pm1_0", "pm1", true, true},          {"pm2_5", "pm25", true, true},
      {"pm10", "pm10", true, true},          {"pm1_0_env", "pm1", true, false},
      {"pm2_5_env", "pm25", true, false},    {"pm10_env", "pm10", true, false},
      {"gt0_3um", "", false, false},         {"gt0_5um", "", false, false},
      {"gt1_0um", "", false, false},         {"gt2_5um", "", false, false},
      {"gt5_0um", "", false, false},         {"gt10um", "", false, false},
      {"pm2_5_nowcast", "pm25", true, true}, {"pm10_nowcast", "pm10", true, true},
      {"aqi", "aqi", false, true},           {"caqi", "aqi", false, true},
  };
  // The topics go into a set so that the size check at the end proves each key gets its own
  // discovery topic.
  std::set<std::string> topics;
  for (int index = 0; index < StateKeyCount; ++index) {
    const ExpectedT& want = expected[index];
    SCOPED_TRACE(want.Key);
    // ASSERT rather than EXPECT: a key out of place would make every check below compare against
    // the wrong row.
    ASSERT_EQ(StateKey(index), want.Key);
    const nlohmann::json config = nlohmann::json::parse(DiscoveryPayload(info, index));
    topics.insert(DiscoveryTopic("homeassistant", "Pi-port-0", StateKey(index)));
    EXPECT_EQ(config.at("unique_id"), std::string("Pi-port-0_") + want.Key);
    // The entity id is "sensor." plus the slug of the unique id, so "Pi-port-0_pm1_0" becomes
    // "sensor.pi_port_0_pm1_0".
    EXPECT_EQ(config.at("default_entity_id"), std::string("sensor.pi_port_0_") + want.Key);
    // The payload names its entity through default_entity_id only; object_id must not appear
    // beside it.
    EXPECT_FALSE(config.contains("object_id"));
    EXPECT_EQ(config.at("state_topic"), "dustlog/Pi-port-0/state");
    EXPECT_EQ(config.at("availability_topic"), "dustlog/Pi-port-0/availability");
    EXPECT_EQ(config.at("value_template"), std::string("{{ value_json.") + want.Key + " }}");
    EXPECT_EQ(config.at("state_class"), "measurement");
    EXPECT_EQ(config.at("expire_after"), 900);
    EXPECT_EQ(config.at("enabled_by_default"), want.Enabled);
    // An empty DeviceClass in the table means the key must be absent from the payload, not present
    // and empty.
    if (*want.DeviceClass != '\0')
      EXPECT_EQ(config.at("device_class"), want.DeviceClass);
    else
      EXPECT_FALSE(config.contains("device_class"));
    // The unit is chosen in three steps: the mass unit where the table says so, a particle count
    // for the remaining log values below ValueCount, and no unit at all for the indices after
    // them.
    if (want.Mass)
      EXPECT_EQ(config.at("unit_of_measurement"), massUnit);
    else if (index < ValueCount)
      EXPECT_EQ(config.at("unit_of_measurement"), "particles/0.1 L");
    else
      EXPECT_FALSE(config.contains("unit_of_measurement"));  // an index has no unit
    // Every key's payload names the same device identifier and origin, so all sixteen sensors
    // group under one device.
    EXPECT_EQ(config.at("device").at("identifiers"), nlohmann::json::array({"dustlog_Pi-port-0"}));
    EXPECT_EQ(config.at("device").at("sw_version"), "1.0");
    EXPECT_TRUE(config.at("device").contains("name"));
    EXPECT_EQ(config.at("origin"), nlohmann::json({{"name", "dustpub"},
                                                   {"sw_version", "1.0"},
                                                   {"support_url", "https://dust.example/help"}}));
  }
  EXPECT_EQ(topics.size(), size_t{StateKeyCount});
  // The topic is prefix/sensor/<sensor id>/<key>/config, with the sensor id used as given, here in
  // lower case.
  EXPECT_EQ(DiscoveryTopic("homeassistant", "pi-port-0", StateKey(Pm25Std)),
            "homeassistant/sensor/pi-port-0/pm2_5/config");
  // The index keys follow the ValueCount log values, so the US index is found at ValueCount +
  // UsAqiField.
  EXPECT_EQ(DiscoveryTopic("homeassistant", "pi-port-0", StateKey(ValueCount + UsAqiField)),
            "homeassistant/sensor/pi-port-0/aqi/config");

  // Built without a support URL, the origin names none.
  DiscoveryInfoT bare = info;
  // With the support URL cleared the origin omits support_url entirely rather than carrying an
  // empty string.
  bare.SupportUrl.clear();
  EXPECT_FALSE(nlohmann::json::parse(DiscoveryPayload(bare, Pm1Std)).at("origin").contains("support_url"));
}

// The entity id Home Assistant would make of an id: one it refuses (capitals,
// '-', "__", a '_' at either end) would lose the entity.
TEST(Discovery, EntityIdsAreHomeAssistantSlugs) {
  // Runs of '-' and '_' collapse to one '_', separators at either end are dropped and letters are
  // lowered: "a--b__c_aqi" gives "a_b_c_aqi", "_-x-_pm1_0" gives "x_pm1_0".
  const std::pair<const char*, const char*> cases[] = {
      {"pi-port-0_pm2_5", "pi_port_0_pm2_5"}, {"Kitchen_pm10", "kitchen_pm10"},
      {"a--b__c_aqi", "a_b_c_aqi"},           {"_-x-_pm1_0", "x_pm1_0"},
      {"room-12-_caqi", "room_12_caqi"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(HomeAssistantSlug(text), slug) << text;
}

TEST(Discovery, TopicTextIsEscaped) {
  // A quote and a backslash in the topics: the payload only parses, and gives back the same text,
  // if both are escaped in the JSON.
  const DiscoveryInfoT info{"ha", "s", "a\"b\\c/state", "a\"b\\c/availability", "1.0", "", 900};
  const nlohmann::json config = nlohmann::json::parse(DiscoveryPayload(info, Pm1Std));
  EXPECT_EQ(config.at("state_topic"), "a\"b\\c/state");
}

TEST(MetricsText, GaugesByReadingAndSizeWithTheRowsTime) {
  // The timestamp is written unchanged as the row-timestamp sample and the third argument becomes
  // every sample's sensor label; each line is searched on its own, so the order of samples within
  // a family is not fixed, but each family's TYPE line must be there.
  const std::string text = MetricsText(SampleRow(), 1797099980, "pi-port-0");
  for (const char* line : {
           "# TYPE dustlog_pm_mass_concentration gauge\n",
           "dustlog_pm_mass_concentration{sensor=\"pi-port-0\",size=\"2.5\",reading=\"standard\"} 2\n",
           "dustlog_pm_mass_concentration{sensor=\"pi-port-0\",size=\"10\",reading=\"environment\"} 6\n",
           "# TYPE dustlog_particles_per_deciliter gauge\n",
           "dustlog_particles_per_deciliter{sensor=\"pi-port-0\",size=\"0.3\"} 700\n",
           "dustlog_particles_per_deciliter{sensor=\"pi-port-0\",size=\"10\"} 4294967295\n",
           "# TYPE dustlog_row_timestamp_seconds gauge\n",
           "dustlog_row_timestamp_seconds{sensor=\"pi-port-0\"} 1797099980\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  // The text exposition format ends every line, the last included, with a newline.
  EXPECT_EQ(text.back(), '\n');
  // No index yet: no family, rather than a sample that is not a number.
  EXPECT_EQ(text.find("dustlog_air_quality_index"), std::string::npos);
}

TEST(MetricsText, TheIndicesByScaleOnlyOnceKnown) {
  // Each index is its own sample, told apart by its scale label.
  AirQualityT air;
  air.Aqi = 151;
  air.Caqi = 76;
  const std::string both = MetricsText(SampleRow(), 1797099980, "pi-port-0", air);
  for (const char* line : {
           "# TYPE dustlog_air_quality_index gauge\n",
           "dustlog_air_quality_index{sensor=\"pi-port-0\",scale=\"us\"} 151\n",
           "dustlog_air_quality_index{sensor=\"pi-port-0\",scale=\"caqi\"} 76\n",
       })
    EXPECT_NE(both.find(line), std::string::npos) << line << "\nin\n" << both;
  // Resetting the US index drops only its sample; the CAQI sample stays, so the family appears
  // whenever either index is known.
  air.Aqi.reset();
  const std::string caqiOnly = MetricsText(SampleRow(), 1797099980, "pi-port-0", air);
  EXPECT_EQ(caqiOnly.find("scale=\"us\""), std::string::npos);
  EXPECT_NE(caqiOnly.find("dustlog_air_quality_index{sensor=\"pi-port-0\",scale=\"caqi\"} 76\n"),
            std::string::npos);
}

TEST(StateRecord, RoundTripsAndRefusesDamage) {
  // Fields in order: device, inode, offset, lines, encoding, fingerprint; the fingerprint is the
  // largest 64-bit value, so it must survive the text round trip without loss.
  const StateRecordT record{2049, 123456789012, 987654, 4321, TextEncodingT::Utf16Le, 18446744073709551615u};
  const std::string text = FormatStateRecord(record);
  const std::optional<StateRecordT> back = ParseStateRecord(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Device, 2049u);
  EXPECT_EQ(back->Inode, 123456789012u);
  EXPECT_EQ(back->Offset, 987654u);
  EXPECT_EQ(back->Lines, 4321);
  EXPECT_EQ(back->Encoding, TextEncodingT::Utf16Le);
  EXPECT_EQ(back->Fingerprint, 18446744073709551615u);
  // Every shorter prefix is a record cut by a crash.
  for (size_t length = 0; length < text.size(); ++length)
    EXPECT_FALSE(ParseStateRecord(text.substr(0, length))) << text.substr(0, length);
  // Text after a complete record is refused, so a record parses only when it is exactly what
  // FormatStateRecord writes.
  EXPECT_FALSE(ParseStateRecord(text + "more\n"));
  std::string wrongNumber = text;
  // One non-digit inside a number refuses the whole record rather than reading part of the number.
  wrongNumber.replace(wrongNumber.find("987654"), 6, "98x654");
  EXPECT_FALSE(ParseStateRecord(wrongNumber));

  // A position kept by an earlier dustpub has no fingerprint: it is still
  // used, without the check.
  const std::optional<StateRecordT> older =
      ParseStateRecord("dustpub position 1\ndevice 2049\ninode 7\noffset 91\nlines 1\nencoding utf-8\n");
  // A record with no fingerprint line still parses; its Fingerprint is an empty optional, which
  // ChooseStartPoint treats as an older record.
  ASSERT_TRUE(older);
  EXPECT_EQ(older->Offset, 91u);
  EXPECT_FALSE(older->Fingerprint);
}

// The fingerprint is kept on disk across versions: it is FNV-1a, whose
// published values it must give.
TEST(StateRecord, FingerprintIsFnv1a64) {
  // Three fixed inputs pin the exact hash, so any change to the arithmetic would make fingerprints
  // already saved on disk stop matching.
  EXPECT_EQ(BytesFingerprint(""), 0xcbf29ce484222325u);
  EXPECT_EQ(BytesFingerprint("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(BytesFingerprint("foobar"), 0x85944171f73967e8u);
}

// Where a start goes on from, by what it finds under the log's name and
// the rotated one, LOG.1. A saved position lies 1000 bytes into file 40.
TEST(StartPoint, TheFileThatHoldsThePublishedBytesIsResumedTheLogBeforeTheRotatedOne) {
  // Only whether a found file's fingerprint equals the record's matters, so any two distinct
  // numbers serve here.
  constexpr uint64_t Published = 111;  // the fingerprint of the bytes published
  constexpr uint64_t Other = 222;
  // The fingerprint of zero bytes, which is what a record at offset 0 holds.
  const uint64_t nothing = BytesFingerprint("");
  // All on device 8: inode 40 is the file the record names, 41 a file created later, 42 a copy.
  const FileIdT saved{8, 40}, fresh{8, 41}, copy{8, 42};
  using enum StartPointT;
  // Offset and Fingerprint default to the record's usual 1000 bytes and published fingerprint; a
  // case sets them only to model an older record or an early offset.
  struct CaseT {
    const char* Name;
    FoundLogT Log;
    FoundLogT Rotated;
    StartPointT Want;
    uint64_t Offset = 1000;
    std::optional<uint64_t> Fingerprint = Published;  // none: a record of an older dustpub
  };
  // By these cases: the log under the name is resumed when it holds the published bytes, before
  // LOG.1; LOG.1 comes first when only it holds them; the saved file still long enough but with
  // other bytes is LogChanged; a log that cannot hold them, such as one shorter than the offset,
  // is LogNew; no log under the name waits.
  const CaseT cases[] = {
      {"untouched", {true, saved, 1000, Published}, {}, SavedPosition},
      {"grown", {true, saved, 1500, Published}, {true, copy, 800, Other}, SavedPosition},
      {"copied elsewhere and back", {true, fresh, 1500, Published, true}, {}, SavedPosition},
      {"renamed and created", {true, fresh, 300, Other}, {true, saved, 1200, Published}, RotatedFirst},
      {"renamed, no new file yet", {}, {true, saved, 1000, Published}, RotatedFirst},
      {"copied and cut, fewer bytes since",
       {true, saved, 300, Other},
       {true, copy, 1200, Published, true},
       RotatedFirst},
      {"copied and cut, more bytes since",
       {true, saved, 1500, Other},
       {true, copy, 1200, Published, true},
       RotatedFirst},
      {"cut and written again", {true, saved, 1000, Other}, {}, LogChanged},
      {"cut and written again, an older rotation beside it",
       {true, saved, 1500, Other},
       {true, copy, 5000, Other},
       LogChanged},
      {"cut, no copy", {true, saved, 300, Other}, {}, LogNew},
      {"rotated twice", {true, fresh, 300, Other}, {true, copy, 5000, Other}, LogNew},
      {"the rotated file changed too", {true, fresh, 300, Other}, {true, saved, 1200, Other}, LogNew},
      {"the rotated file cut short", {true, fresh, 300, Other}, {true, saved, 900, Published}, LogNew},
      {"nothing there", {}, {}, WaitForLog},
      {"removed, an older rotation beside it", {}, {true, copy, 5000, Other}, WaitForLog},
      // Without a fingerprint only the file itself is known, never a copy.
      {"older record, untouched", {true, saved, 1000, Other}, {}, SavedPosition, 1000, std::nullopt},
      {"older record, renamed",
       {true, fresh, 300, Other},
       {true, saved, 1000, Other},
       RotatedFirst,
       1000,
       std::nullopt},
      {"older record, copied",
       {true, fresh, 300, Other},
       {true, copy, 1000, Published, true},
       LogNew,
       1000,
       std::nullopt},
      // At offset 0 every file has the bytes before: only the file itself counts.
      {"offset 0, another log", {true, fresh, 300, nothing}, {}, LogNew, 0, nothing},
      {"offset 0, another rotated file", {}, {true, copy, 300, nothing}, WaitForLog, 0, nothing},
      {"offset 0, the file itself", {true, saved, 300, nothing}, {}, SavedPosition, 0, nothing},
      // Behind the banner and header, before any row: every dustlog log
      // begins with these bytes, so again only the file itself counts.
      {"no row yet, the file itself", {true, saved, 300, Published}, {}, SavedPosition, 54},
      {"no row yet, another log", {true, fresh, 300, Published}, {}, LogNew, 54},
      {"no row yet, renamed and created",
       {true, fresh, 300, Published},
       {true, saved, 300, Published},
       RotatedFirst,
       237},
      // The rotated log's copy all the same: copied and cut after dustlog's banner, the rows after it
      // are only there.
      {"no row yet, copied and cut",
       {true, saved, 300, Other},
       {true, copy, 300, Published},
       RotatedFirst,
       237},
  };
  // Every record names device 8, inode 40, 12 lines and UTF-8, so only the offset, the fingerprint
  // and the two findings decide the result.
  for (const CaseT& c : cases) {
    const StateRecordT record{8, 40, c.Offset, 12, TextEncodingT::Utf8, c.Fingerprint};
    EXPECT_EQ(ChooseStartPoint(record, c.Log, c.Rotated), c.Want) << c.Name;
  }
}

// dustlog's banner and header hold no row, in UTF-8 or behind a UTF-16
// byte-order mark; the first row's line end makes one.
TEST(StartPoint, TheBannerAndHeaderHoldNoRowTheFirstRowDoes) {
  const std::string log = FixtureLog({2024, 3, 5, 10, 0, 0}, 2);
  // The header is found by its "--date--" heading, and firstRow lies just past the CR LF that ends
  // the first row.
  const size_t header = log.find("--date--");
  const size_t firstRow = log.find("\r\n", log.find("24-03-05")) + 2;
  // A UTF-16LE copy: the byte-order mark, then each byte of this plain-ASCII prefix followed by a
  // zero byte.
  std::string utf16 = "\xff\xfe";
  for (const char c : log.substr(0, firstRow)) utf16 += std::string{c, '\0'};
  EXPECT_FALSE(HasRow(""));
  EXPECT_FALSE(HasRow(log.substr(0, header)));
  // Without its CR LF the first row does not count, just as RowIntake takes a line only once its
  // end arrives.
  EXPECT_FALSE(HasRow(log.substr(0, firstRow - 2)));
  EXPECT_TRUE(HasRow(log.substr(0, firstRow)));
  EXPECT_TRUE(HasRow(log));
  // Dropping four bytes removes the encoded CR LF, so again the first row has no line end yet.
  EXPECT_FALSE(HasRow(utf16.substr(0, utf16.size() - 4)));
  EXPECT_TRUE(HasRow(utf16));
}

// For an invalid URL the Tls, Host and Port fields are not read.
struct UrlCaseT {
  const char* Url;
  bool Valid;
  bool Tls;
  const char* Host;
  int Port;
};

TEST(BrokerUrl, SchemesHostsAndPorts) {
  const UrlCaseT cases[] = {
      {"mqtt://broker.lan", true, false, "broker.lan", 1883},
      {"mqtts://broker.lan", true, true, "broker.lan", 8883},
      {"mqtt://127.0.0.1:18830", true, false, "127.0.0.1", 18830},
      {"mqtts://[::1]:8884/", true, true, "::1", 8884},
      {"mqtt://[::1]", true, false, "::1", 1883},
      {"http://broker.lan", false, false, "", 0},
      {"broker.lan:1883", false, false, "", 0},
      {"mqtt://", false, false, "", 0},
      {"mqtt://host:", false, false, "", 0},
      {"mqtt://host:0", false, false, "", 0},
      {"mqtt://host:65536", false, false, "", 0},
      {"mqtt://host:18x", false, false, "", 0},
      {"mqtt://user@host", false, false, "", 0},
      {"mqtt://host/path", false, false, "", 0},
      {"mqtt://[::1", false, false, "", 0},
  };
  for (const UrlCaseT& c : cases) {
    SCOPED_TRACE(c.Url);
    const std::optional<BrokerUrlT> url = ParseBrokerUrl(c.Url);
    ASSERT_EQ(url.has_value(), c.Valid);
    if (!c.Valid) continue;
    EXPECT_EQ(url->Tls, c.Tls);
    EXPECT_EQ(url->Host, c.Host);
    EXPECT_EQ(url->Port, c.Port);
  }
  // BrokerName puts the brackets back around an IPv6 host before adding the port.
  EXPECT_EQ(BrokerName(*ParseBrokerUrl("mqtt://[::1]")), "[::1]:1883");
}

// A user name and password over plain mqtt:// are read by anyone on the
// way; on this machine's own addresses they never leave it.
TEST(BrokerUrl, CredentialsInTheClearAreWarnedOfOnlyOffThisMachine) {
  const struct {
    const char* Url;
    bool Credentials;
    bool Warned;
  } cases[] = {
      {"mqtt://127.0.0.1", true, false},
      {"mqtt://127.1.2.3:1884", true, false},
      {"mqtt://[::1]", true, false},
      {"mqtt://localhost", true, false},
      {"mqtt://LocalHost", true, false},
      {"mqtt://localhost.", true, false},
      {"mqtt://broker.lan", true, true},
      {"mqtt://192.168.1.5", true, true},
      {"mqtt://128.0.0.1", true, true},
      {"mqtt://127.0.0.1.example", true, true},
      {"mqtt://127.0.0", true, true},
      {"mqtt://127.0.0.256", true, true},
      {"mqtt://localhost.example", true, true},
      {"mqtt://[fe80::1]", true, true},
      {"mqtts://broker.lan", true, false},
      {"mqtt://broker.lan", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    // Every URL in the table is valid, so the optional is dereferenced without a check.
    const BrokerUrlT broker = *ParseBrokerUrl(c.Url);
    const std::string warning = CleartextCredentialsWarning(broker, c.Credentials);
    EXPECT_EQ(!warning.empty(), c.Warned) << warning;
    if (!c.Warned) continue;
    EXPECT_EQ(warning, "broker " + BrokerName(broker) +
                           ": the user name and password cross the network unencrypted over mqtt://; use "
                           "mqtts:// to protect them");
  }
}

TEST(TopicNames, DefaultSensorIdIsHostAndLogBaseName) {
  // Host, '-', then the log's base name without its ".log"; other dots and spaces become '_'
  // ("dust log.txt" gives "dust_log_txt"), and "-" is named stdin.
  EXPECT_EQ(DefaultSensorId("pi", "/var/log/dustlog/port-0.log"), "pi-port-0");
  EXPECT_EQ(DefaultSensorId("pi.local", "dust log.txt"), "pi_local-dust_log_txt");
  EXPECT_EQ(DefaultSensorId("pi", "-"), "pi-stdin");
  // Whatever characters the host and path hold, the default id comes out valid.
  EXPECT_TRUE(IsValidSensorId(DefaultSensorId("a/b+#", "x/y/+.log")));
  EXPECT_FALSE(IsValidSensorId("a/b"));
  EXPECT_FALSE(IsValidSensorId(""));
  EXPECT_TRUE(IsValidTopicPrefix("house/dust"));
  // The same four prefixes that TopicPrefixProblem refuses.
  for (const char* bad : {"", "a/+/b", "a/#", "a/"}) EXPECT_FALSE(IsValidTopicPrefix(bad)) << bad;
  EXPECT_EQ(StateTopic("dustlog/pi-port-0"), "dustlog/pi-port-0/state");
  EXPECT_EQ(AvailabilityTopic("dustlog/pi-port-0"), "dustlog/pi-port-0/availability");
  EXPECT_EQ(HomeAssistantStatusTopic("homeassistant"), "homeassistant/status");
}

}  // namespace
