// What the pages show of views: on a card the set it shows (or
// "defaults") and how many there are, on an entry page every view with its
// picture, its set's name, file and text, a page of its own for the views
// of an entry that has more than can be shown in place, and the page of
// the views whose formula the site does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "site/site_pages.h"

namespace tessera::site {

inline constexpr std::size_t kViewsInPlace = 24;
inline constexpr const char* kViewsWithoutFormulaPage = "views-without-formula.html";

std::string full_path(const Digest& key);  // full/KEY.png: a view at 800x600

// The thumbnail a card shows: its first drawn view's, else the default one.
std::string card_picture(const SiteView& view, std::uint32_t entry);
// The card's attribute data-views and its line about views.
std::string card_views_attribute(const SiteView& view, std::uint32_t entry);
void append_card_views(std::string& s, const SiteView& view, std::uint32_t entry);

// The filter by views, and the index page's lines about them.
void append_views_filter(std::string& s, const SiteView& view);
void append_views_summary(std::string& s, const SiteView& view);

// The entry page's section of views (nothing for an entry without any).
void append_entry_views(std::string& s, const SiteView& view, std::uint32_t entry);

bool has_views_page(const SiteView& view, std::uint32_t entry);
std::string views_page_path(const SiteView& view, std::uint32_t entry);  // views/ID.html
std::string views_page(const SiteView& view, std::uint32_t entry);

// Whether any view names a formula the site does not hold, and the page
// that lists them.
bool has_views_without_formula(const SiteView& view);
std::string views_without_formula_page(const SiteView& view);

}  // namespace tessera::site
