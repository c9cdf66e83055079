#!/bin/sh
# The gallery's page in a real browser: kpx demo writes it, then headless Chromium lays it out at
# 1400 and at 500 pixels wide, and a script in a copy of the page looks for anything reaching past
# the page's width, a block of text or a table that would need scrolling sideways, or a word that
# the layout breaks inside (a path may break after its separators).
#   kpx/tests/gallery_layout.sh BUILD_DIR [32|64]    (the build's processor, 32 unless given)
set -eu
build=$1
arch=${2:-32}
here=$(cd "$(dirname "$0")/../.." && pwd)
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "gallery_layout: no chromium (scripts/setup.sh installs it)"; exit 1; }
work=$(mktemp -d "$build/kpx-gallery-layout.XXXXXX")
trap 'rm -rf "$work"' EXIT
# bin/kpx runs this tree's kpx, whichever build it is.
(cd "$work" && KPX_ARCH="$arch" KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build" "$here/bin/kpx" demo gallery \
  >"$work/demo.txt" 2>&1) || true
[ -f "$work/gallery/index.html" ] || { cat "$work/demo.txt"; echo "gallery_layout: no page"; exit 1; }

check='<script>
window.addEventListener("load", function () {
  var width = document.documentElement.clientWidth, found = [];
  if (document.documentElement.scrollWidth > width)
    found.push("the page is " + document.documentElement.scrollWidth + " px wide");
  document.querySelectorAll("body *").forEach(function (e) {
    var box = e.getBoundingClientRect();
    if (box.width > 0 && box.right > width + 0.5)
      found.push(e.tagName + "." + e.className + " ends at " + Math.round(box.right) + ": " + e.textContent.slice(0, 50));
    if ((e.tagName == "PRE" || e.tagName == "TABLE" || e.tagName == "CODE") && e.scrollWidth > e.clientWidth + 1 &&
        e.clientWidth > 0)
      found.push(e.tagName + " scrolls sideways: " + e.textContent.slice(0, 50));
  });
  /* A word is the text between blanks, and a path, a list or a compound between its separators,
     commas and hyphens, after which a line may break: one that the layout spreads over two lines
     is broken inside. */
  var broken = 0, byTag = {}, walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), range = document.createRange();
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    var words = /[^\s\/\\,-]+[\/\\,-]*/g, word;
    while ((word = words.exec(node.nodeValue)) !== null) {
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      var rects = range.getClientRects(), top = null, lines = 1;
      for (var i = 0; i < rects.length; i++) {
        if (rects[i].width <= 0) continue;
        if (top === null) top = rects[i].top;
        else if (Math.abs(rects[i].top - top) > rects[i].height / 2) lines++;
      }
      if (lines > 1) byTag[node.parentNode.tagName] = (byTag[node.parentNode.tagName] || 0) + 1;
      if (lines > 1 && broken++ < 3)
        found.push("a word broken inside in " + node.parentNode.tagName + ": " + word[0].slice(0, 40));
    }
  }
  if (broken > 0)
    found.push("words broken inside: " + Object.keys(byTag).map(function (t) { return byTag[t] + " in " + t; }).join(", "));
  var out = document.createElement("div");
  out.id = "layout";
  out.textContent = "LAY" + "OUT[" + (found.length ? found.slice(0, 8).join(" | ") : "none") + "]";
  document.body.appendChild(out);
});
</script>'
sed "s#</body>#$(printf '%s' "$check" | tr '\n' ' ' | sed 's/[#&\\]/\\&/g')</body>#" "$work/gallery/index.html" >"$work/gallery/check.html"
status=0
for width in 1400 500; do
  dom=$("$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
    --window-size="$width,1000" --virtual-time-budget=10000 --dump-dom "file://$work/gallery/check.html" 2>/dev/null)
  found=$(printf '%s' "$dom" | sed -n 's/.*LAYOUT\[\([^]]*\)\].*/\1/p')
  if [ "$found" = "none" ]; then
    echo "gallery_layout: nothing overflows at $width px"
  else
    echo "gallery_layout: at $width px: ${found:-the page was not laid out}"
    status=1
  fi
done
exit $status
