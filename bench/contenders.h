// The contenders of bench/compare: each one complete open, read of every
// property and close of one file, as a function that returns false when the
// contender could not open the file.
#ifndef KLARVO_BENCH_CONTENDERS_H
#define KLARVO_BENCH_CONTENDERS_H

#include <string>
#include <vector>

namespace bench {

struct Contender {
  const char* name;  // short name, the JSON key
  const char* title;
  bool (*open)(const std::string& path);
};

// Klarvo and the floor, always present.
void AddBaseContenders(std::vector<Contender>* out);
// The peers the build found (libavformat, libmediainfo); nothing otherwise.
void AddAvformatContenders(std::vector<Contender>* out);
void AddMediaInfoContenders(std::vector<Contender>* out);

}  // namespace bench

#endif
