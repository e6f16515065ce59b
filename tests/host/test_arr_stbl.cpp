// Arr (text to pointer, in key order) and Stbl (sorted set of pointers):
// replacement and removal results, ordering, key copies, release.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lg/host.h"

namespace {

// Packs a small integer into the pointer itself, so the containers can hold numbers with nothing
// allocated. Such a value must never be dereferenced or freed, which is why maps and sets of them
// are released with a null release function. num(0) is the null pointer.
void *num(long n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }
long unnum(void *p) { return static_cast<long>(reinterpret_cast<intptr_t>(p)); }

// Each key is copied into a std::string before the list goes. Freeing the list with a null release
// function leaves the key texts alone, so the map stays usable afterwards.
std::vector<std::string> key_list(Arr *a) {
    Tbl *t = keysarr(a);
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(t); i++) out.push_back(static_cast<char *>(gettbl(t, i)));
    freetbl(t, nullptr);
    return out;
}

TEST(Arr, SetGetDeleteAndTheirResults) {
    Arr *a = newarr(nullptr);
    EXPECT_EQ(cntarr(a), 0);
    EXPECT_EQ(getarr(a, "sta"), nullptr);
    EXPECT_EQ(setarr(a, "sta", num(1)), nullptr);  // new key: nothing replaced
    EXPECT_EQ(setarr(a, "chan", num(2)), nullptr);
    EXPECT_EQ(unnum(setarr(a, "sta", num(3))), 1);  // replaced: the old value
    EXPECT_EQ(cntarr(a), 2);
    EXPECT_EQ(unnum(getarr(a, "sta")), 3);
    // A shorter or longer text that shares a prefix with "sta" must not match: keys compare as
    // whole texts.
    EXPECT_EQ(getarr(a, "st"), nullptr);
    EXPECT_EQ(getarr(a, "stax"), nullptr);

    EXPECT_EQ(unnum(delarr(a, "sta")), 3);
    // Removing a key that is already gone gives null, the same result as for a key never set.
    EXPECT_EQ(delarr(a, "sta"), nullptr);
    EXPECT_EQ(getarr(a, "sta"), nullptr);
    EXPECT_EQ(cntarr(a), 1);
    EXPECT_EQ(setarr(a, "sta", num(4)), nullptr);  // after removal: new again
    EXPECT_EQ(setarr(a, "", num(5)), nullptr);     // the empty key is a key
    EXPECT_EQ(unnum(getarr(a, "")), 5);
    freearr(a, nullptr);

    // A null handle reads as an empty map and may be released.
    EXPECT_EQ(getarr(nullptr, "x"), nullptr);
    EXPECT_EQ(cntarr(nullptr), 0);
    freearr(nullptr, nullptr);
}

TEST(Arr, KeysAreCopiedAndListedInOrder) {
    Arr *a = newarr(nullptr);
    char buf[16];
    const char *words[] = {"wfdisc", "arrival", "origin", "assoc", "Zeta", "site"};
    for (long i = 0; i < 6; i++) {
        std::strcpy(buf, words[i]);
        setarr(a, buf, num(i));
    }
    std::strcpy(buf, "clobbered");  // the map kept copies, not buf
    // Capitals come before small letters in byte order ('Z' is 90, 'a' is 97), so "Zeta" leads the
    // list.
    EXPECT_EQ(key_list(a), (std::vector<std::string>{"Zeta", "arrival", "assoc", "origin", "site", "wfdisc"}));

    Tbl *v = valsarr(a);
    std::vector<long> vals;
    for (long i = 0; i < maxtbl(v); i++) vals.push_back(unnum(gettbl(v, i)));
    // Each value is the word's place in words, listed in key order: "Zeta" was words[4], so 4
    // comes first, and "wfdisc", words[0], comes last. Its value is a null pointer and is still
    // listed.
    EXPECT_EQ(vals, (std::vector<long>{4, 1, 3, 2, 5, 0}));
    freetbl(v, nullptr);

    std::string seen;
    // The callback is a plain function pointer and can capture nothing, so the string it appends
    // to travels through the last argument.
    applyarr(
        a,
        [](const char *k, void *val, void *arg) {
            *static_cast<std::string *>(arg) += std::string(k) + "=" + std::to_string(unnum(val)) + " ";
        },
        &seen);
    EXPECT_EQ(seen, "Zeta=4 arrival=1 assoc=3 origin=2 site=5 wfdisc=0 ");
    freearr(a, nullptr);
}

TEST(Arr, CallersComparisonDecidesOrderAndEquality) {
    Arr *a = newarr(strcasecmp);
    setarr(a, "Beta", num(1));
    setarr(a, "alpha", num(2));
    EXPECT_EQ(unnum(setarr(a, "BETA", num(3))), 1);  // equal under the comparison
    EXPECT_EQ(cntarr(a), 2);
    EXPECT_EQ(unnum(getarr(a, "beta")), 3);
    EXPECT_EQ(key_list(a), (std::vector<std::string>{"alpha", "Beta"}));  // the first spelling stays

    // Swapping the arguments turns the order round. The values set below are all null, yet their
    // keys still count as present.
    Arr *rev = newarr([](const char *x, const char *y) { return std::strcmp(y, x); });
    for (const char *k : {"b", "c", "a"}) setarr(rev, k, nullptr);
    EXPECT_EQ(key_list(rev), (std::vector<std::string>{"c", "b", "a"}));
    freearr(rev, nullptr);
    freearr(a, nullptr);
}

TEST(Arr, FreearrReleasesEveryValue) {
    // Static because the release lambda below captures nothing; reset to zero so that repeating
    // the test in one process starts afresh.
    static int released;
    released = 0;
    Arr *a = newarr(nullptr);
    for (int i = 0; i < 100; i++) setarr(a, ('k' + std::to_string(i)).c_str(), strdup("value"));
    // delarr hands the value back without releasing it, so the test frees it here. That leaves 100
    // - 1 = 99 values for freearr.
    std::free(delarr(a, "k7"));
    freearr(a, [](void *p) { released++, std::free(p); });
    EXPECT_EQ(released, 99);
}

// Members compared by the texts they point to.
int by_value(const void *a, const void *b) {
    return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

TEST(Stbl, AddReturnsThePresentMember) {
    Stbl *s = newstbl(by_value);
    // The two "one" arrays hold equal text at different addresses. The checks below compare
    // addresses, so they show which of the two the set kept.
    char one[] = "one", one_again[] = "one", two[] = "two";
    EXPECT_EQ(addstbl(s, one), one);
    EXPECT_EQ(addstbl(s, two), two);
    EXPECT_EQ(addstbl(s, one_again), one);  // equal: the member already there
    EXPECT_EQ(maxstbl(s), 2);
    EXPECT_EQ(getstbl(s, one_again), one);
    char three[] = "three";
    EXPECT_EQ(getstbl(s, three), nullptr);
    freestbl(s, nullptr);
    EXPECT_EQ(maxstbl(nullptr), 0);
    freestbl(nullptr, nullptr);
}

TEST(Stbl, MembersComeOutInOrder) {
    Stbl *s = newstbl(by_value);
    std::vector<std::string> words = {"pear", "apple", "fig", "apple", "kiwi", "fig"};
    for (const std::string &w : words) {
        char *copy = strdup(w.c_str());
        // A copy the set took is freed later by freestbl. A refused one, such as the second
        // "apple", must be freed here or it leaks.
        if (addstbl(s, copy) != copy) std::free(copy);  // the caller keeps what was not taken
    }
    Tbl *t = tblstbl(s);
    std::vector<std::string> got;
    for (long i = 0; i < maxtbl(t); i++) got.push_back(static_cast<char *>(gettbl(t, i)));
    EXPECT_EQ(got, (std::vector<std::string>{"apple", "fig", "kiwi", "pear"}));
    // Only the list is freed here; the members still belong to the set, which frees them once in
    // the next call.
    freetbl(t, nullptr);
    freestbl(s, std::free);

    // Without a comparison: record numbers ordered by value.
    Stbl *records = newstbl(nullptr);
    // Six numbers go in and 3 comes twice, so five stay. As texts 1000 would sort before 17; by
    // value it comes last.
    for (long r : {40L, 3L, 1000L, 3L, 0L, 17L}) addstbl(records, num(r));
    EXPECT_EQ(maxstbl(records), 5);
    Tbl *in_order = tblstbl(records);
    std::vector<long> nums;
    for (long i = 0; i < maxtbl(in_order); i++) nums.push_back(unnum(gettbl(in_order, i)));
    EXPECT_EQ(nums, (std::vector<long>{0, 3, 17, 40, 1000}));
    freetbl(in_order, nullptr);
    freestbl(records, nullptr);
}

}  // namespace
