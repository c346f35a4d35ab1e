// Makes the SPSS file of the example from the ANES sample with missing
// answers (../anes96_missing/anes96m.txt): what a survey archive would hand
// out. It holds a respondent number and an interview date beside the ten
// questions, the questions' texts, value labels, the code 9 of "no answer"
// as a user-missing value, and the measurement levels.
//
//   make_anes_sav anes96m.txt anes96.sav
#include <readstat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One entry describes one numeric column of the input: the variable's name, its label, its
// measurement level, and whether the code 9 is declared missing for it.
struct Question {
  const char* name;
  const char* text;
  readstat_measure_t level;
  bool no_answer_9;
};

// The order is that of the fields in a line of the text file: main pairs entry k with the k-th
// number of each row. Adding, dropping or moving an entry needs the same change in the input and
// in the test for ten numbers.
const Question kQuestions[] = {
    {"popul", "Population of the census place, in thousands", READSTAT_MEASURE_SCALE, false},
    {"TVnews", "Days in the past week the respondent watched the news on TV", READSTAT_MEASURE_ORDINAL, false},
    {"selfLR", "Where would you place yourself on this scale from extremely liberal to extremely conservative?",
     READSTAT_MEASURE_ORDINAL, true},
    {"ClinLR", "Where would you place Bill Clinton on this scale?", READSTAT_MEASURE_ORDINAL, false},
    {"DoleLR", "Where would you place Bob Dole on this scale?", READSTAT_MEASURE_ORDINAL, true},
    {"PID", "Generally speaking, do you think of yourself as a Republican, a Democrat, an independent, or what?",
     READSTAT_MEASURE_ORDINAL, true},
    {"age", "Age of the respondent, in years", READSTAT_MEASURE_SCALE, false},
    {"educ", "Highest grade of school or year of college the respondent has completed", READSTAT_MEASURE_ORDINAL,
     false},
    {"income", "Household income bracket", READSTAT_MEASURE_ORDINAL, false},
    {"vote", "Who do you expect to vote for in the presidential election?", READSTAT_MEASURE_NOMINAL, false},
};

// ReadStat calls this for each piece of the file it produces; ctx is the FILE* given to
// readstat_begin_writing_sav. A short write returns -1, which ReadStat turns into a write error.
ssize_t put(const void* data, size_t len, void* ctx) {
  return std::fwrite(data, 1, len, static_cast<FILE*>(ctx)) == len ? static_cast<ssize_t>(len) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_anes_sav anes96m.txt anes96.sav\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string line;
  std::vector<std::vector<double>> rows;
  std::getline(in, line);  // the names
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<double> r;
    // Extraction stops at the first field that is not a number, so such a line comes out shorter
    // than ten and the next test drops it.
    for (double x; f >> x;) r.push_back(x);
    // Exactly ten numbers are required, which also skips blank lines and keeps rows[t][k] in range
    // when the values are written.
    if (r.size() == 10) rows.push_back(r);
  }
  // An input that cannot be opened ends here too, since its reads yield no rows. The test comes
  // before the output is opened, so an existing file is not emptied for nothing.
  if (rows.empty()) {
    std::fprintf(stderr, "make_anes_sav: %s holds no records\n", argv[1]);
    return 1;
  }
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "make_anes_sav: cannot write %s\n", argv[2]);
    return 1;
  }
  readstat_writer_t* w = readstat_writer_init();
  readstat_set_data_writer(w, put);
  // Label sets belong to the writer and live until readstat_writer_free; the variables below only
  // refer to them.
  readstat_label_set_t* party = readstat_add_label_set(w, READSTAT_TYPE_DOUBLE, "party");
  const char* parties[] = {"strong Democrat", "weak Democrat", "independent, leaning to the Democrats",
                           "independent", "independent, leaning to the Republicans", "weak Republican",
                           "strong Republican"};
  // The array index is the code itself: 0 is "strong Democrat", 3 "independent", 6 "strong
  // Republican".
  for (int k = 0; k < 7; ++k) readstat_label_double_value(party, k, parties[k]);
  readstat_label_double_value(party, 9, "no answer");
  readstat_label_set_t* vote = readstat_add_label_set(w, READSTAT_TYPE_DOUBLE, "vote");
  readstat_label_double_value(vote, 0, "Clinton");
  readstat_label_double_value(vote, 1, "Dole");
  readstat_label_set_t* scale = readstat_add_label_set(w, READSTAT_TYPE_DOUBLE, "scale");
  readstat_label_double_value(scale, 1, "extremely liberal");
  readstat_label_double_value(scale, 4, "moderate, middle of the road");
  readstat_label_double_value(scale, 7, "extremely conservative");
  readstat_label_double_value(scale, 9, "no answer");

  // Five bytes hold "R" and four digits, as in R0001 for the first row.
  size_t width = 5;
  readstat_variable_t* resp = readstat_add_variable(w, "resp", READSTAT_TYPE_STRING, width);
  readstat_variable_set_label(resp, "Respondent number");
  std::vector<readstat_variable_t*> q;
  for (const Question& x : kQuestions) {
    readstat_variable_t* v = readstat_add_variable(w, x.name, READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_label(v, x.text);
    readstat_variable_set_measure(v, x.level);
    // The 9 is still stored as a value; this only declares that it counts as missing.
    if (x.no_answer_9) readstat_variable_add_missing_double_value(v, 9);
    const std::string n = x.name;
    if (n == "PID") readstat_variable_set_label_set(v, party);
    if (n == "vote") readstat_variable_set_label_set(v, vote);
    if (n == "selfLR" || n == "ClinLR" || n == "DoleLR") readstat_variable_set_label_set(v, scale);
    q.push_back(v);
  }
  // The dates cycle through 60 days by row, so row 61 has the date of row 1 again.
  readstat_variable_t* when = readstat_add_variable(w, "iwdate", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_label(when, "Date of the interview");
  readstat_variable_set_format(when, "DATE11");
  readstat_variable_set_measure(when, READSTAT_MEASURE_SCALE);
  // The row count is fixed here, after all variables are defined, and the loop must then write
  // that many rows.
  readstat_error_t e = readstat_begin_writing_sav(w, out, static_cast<long>(rows.size()));
  // The first failing row ends the loop and leaves its error in e, which also skips the closing
  // step.
  for (size_t t = 0; t < rows.size() && e == READSTAT_OK; ++t) {
    char id[32];
    std::snprintf(id, sizeof id, "R%04zu", t + 1);
    readstat_begin_row(w);
    readstat_insert_string_value(w, resp, id);
    for (size_t k = 0; k < q.size(); ++k) readstat_insert_double_value(w, q[k], rows[t][k]);
    // Seconds since 14 October 1582, SPSS's day 0: 1 September 1996 on, a day apart.
    readstat_insert_double_value(w, when, 13060915200.0 + static_cast<double>(t % 60) * 86400.0);
    e = readstat_end_row(w);
  }
  if (e == READSTAT_OK) e = readstat_end_writing(w);
  readstat_writer_free(w);
  // fclose stands first so that the file is closed even after an earlier error; buffered bytes may
  // also fail to reach the disk only at this point.
  if (std::fclose(out) != 0 || e != READSTAT_OK) {
    std::fprintf(stderr, "make_anes_sav: cannot write %s: %s\n", argv[2], readstat_error_message(e));
    return 1;
  }
  return 0;
}
