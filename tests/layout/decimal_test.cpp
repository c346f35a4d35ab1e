// Digit generation cross-checked against the C library's exact conversions
// on many random values: F and E fields must show the correctly rounded
// decimal of the double (printf and the fields differ only on exact
// halfway cases, which are skipped here and tested by hand elsewhere).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "layout/layout.h"

namespace {

// Whether v * 10^d lies exactly halfway between two integers.
bool halfway_at(double v, int d) {
  char buf[1200];
  std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(v));
  const char* point = std::strchr(buf, '.');
  const char* p = point + 1 + d;
  if (*p != '5') return false;
  for (++p; *p; ++p)
    if (*p != '0') return false;
  return true;
}

bool halfway_sig(double v, int n) {
  char buf[1200];
  std::snprintf(buf, sizeof buf, "%.1100e", std::fabs(v));
  // d.ddd...: the (n+1)-th significant digit is at index n + 1 (after the point).
  const char* p = buf + n + 1;
  if (*p != '5') return false;
  for (++p; *p && *p != 'e'; ++p)
    if (*p != '0') return false;
  return true;
}

std::string field(const std::string& fmt, double v) {
  const layout::Format f(fmt);
  std::string s = layout::format_to_string(f, {layout::D(v)});
  s.pop_back();
  return s;
}

double random_value(std::mt19937_64& gen) {
  std::uniform_int_distribution<int> ex(-60, 60);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  const double v = mant(gen) * std::pow(10.0, ex(gen));
  return (gen() & 1) ? -v : v;
}

TEST(DecimalDigits, FixedFieldsMatchExactConversion) {
  std::mt19937_64 gen(12345);
  int checked = 0;
  for (int k = 0; k < 3000; ++k) {
    const double v = random_value(gen);
    const int d = static_cast<int>(gen() % 45);
    if (halfway_at(v, d)) continue;
    char want[512];
    std::snprintf(want, sizeof want, "%#*.*f", 120, d, v);
    std::string w(want);
    // The field writes no "-" when every digit is zero.
    if (w.find_first_of("123456789") == std::string::npos) {
      const size_t minus = w.find('-');
      if (minus != std::string::npos) w.replace(minus, 1, " ");
    }
    if (w.size() > 120) continue;  // too wide for this check
    const std::string fmt = "(F120." + std::to_string(d) + ")";
    ASSERT_EQ(field(fmt, v), w) << fmt << " of " << v;
    ++checked;
  }
  EXPECT_GT(checked, 2000);
}

TEST(DecimalDigits, ExponentFieldsMatchExactConversion) {
  std::mt19937_64 gen(777);
  int checked = 0;
  for (int k = 0; k < 3000; ++k) {
    const double v = random_value(gen);
    const int d = 1 + static_cast<int>(gen() % 30);
    if (halfway_sig(v, d)) continue;
    // printf gives d.ddd...E+xx with d significant digits; the field gives
    // 0.ddd...E with the exponent one higher.
    char p[128];
    std::snprintf(p, sizeof p, "%.*E", d - 1, std::fabs(v));
    std::string digits;
    const char* q = p;
    for (; *q != 'E'; ++q)
      if (*q != '.') digits.push_back(*q);
    const int x = std::atoi(q + 1) + 1;
    char ex[16];
    std::snprintf(ex, sizeof ex, "E%c%02d", x < 0 ? '-' : '+', std::abs(x));
    const std::string body = std::string(v < 0 ? "-" : "") + "0." + digits + ex;
    const int w = static_cast<int>(body.size()) + 2;
    const std::string fmt = "(E" + std::to_string(w) + "." + std::to_string(d) + ")";
    ASSERT_EQ(field(fmt, v), "  " + body) << fmt << " of " << v;
    ++checked;
  }
  EXPECT_GT(checked, 2000);
}

TEST(DecimalDigits, ListRealsMatchPrintfG) {
  // List-directed reals follow "%.9G" (ties to even as printf does).
  std::mt19937 gen(99);
  for (int k = 0; k < 3000; ++k) {
    const float f = std::bit_cast<float>(static_cast<uint32_t>(gen() & 0x7f7fffffu));
    if (!std::isfinite(f) || f == 0) continue;
    char g[64];
    std::snprintf(g, sizeof g, "%.9G", static_cast<double>(f));
    std::string s(g);
    const size_t e = s.find('E');
    std::string mant = e == std::string::npos ? s : s.substr(0, e);
    if (mant.find('.') == std::string::npos) mant += '.';
    std::string want = "  " + mant;
    if (e != std::string::npos) {
      const int x = std::atoi(s.c_str() + e + 1);
      char ex[16];
      std::snprintf(ex, sizeof ex, "E%c%03d", x < 0 ? '-' : '+', std::abs(x));
      want += ex;
    }
    EXPECT_EQ(layout::list_to_string({layout::R(f)}), want + "\n") << g;
  }
}

TEST(DecimalDigits, ReadsMatchStrtod) {
  // Random decimal texts, short and long, read into floats and doubles.
  std::mt19937 gen(4242);
  for (int k = 0; k < 5000; ++k) {
    std::string t = (gen() & 1) ? "-" : "";
    const int nd = 1 + static_cast<int>(gen() % (k % 3 == 0 ? 30 : 12));
    const int point = static_cast<int>(gen() % static_cast<unsigned>(nd + 1));
    for (int i = 0; i < nd; ++i) {
      if (i == point) t += '.';
      t += static_cast<char>('0' + gen() % 10);
    }
    t += "E" + std::to_string(static_cast<int>(gen() % 70) - 35);
    float f = 0;
    double d = 0;
    const float ref = std::strtof(t.c_str(), nullptr);
    if (std::isinf(ref)) {
      // Beyond the range of a 32-bit real: a read error.
      EXPECT_EQ(layout::read_list(t, {layout::ROut(f)}, {true, true}), layout::Status::Error) << t;
    } else {
      ASSERT_EQ(layout::read_list(t, {layout::ROut(f), layout::DOut(d)}, {true, true}), layout::Status::End) << t;
      EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(ref)) << t;
    }
    ASSERT_EQ(layout::read_list(t, {layout::DOut(d)}, {true, true}), layout::Status::Ok);
    EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(std::strtod(t.c_str(), nullptr))) << t;
  }
}

}  // namespace
