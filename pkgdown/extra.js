// The page's table of contents, where the script that pkgdown loads for it
// from a CDN is missing, as when the site is read offline: one link per
// section heading, in the sidebar that pkgdown leaves for it.
document.addEventListener("DOMContentLoaded", function () {
  var toc = document.getElementById("toc");
  if (!toc || window.Toc || toc.querySelector("ul")) return;
  var list = document.createElement("ul");
  list.className = "nav nav-pills flex-column";
  document.querySelectorAll("main h2[id]").forEach(function (heading) {
    var link = document.createElement("a");
    link.className = "nav-link";
    link.href = "#" + heading.id;
    link.textContent = heading.textContent;
    var item = document.createElement("li");
    item.className = "nav-item";
    item.appendChild(link);
    list.appendChild(item);
  });
  toc.appendChild(list);
});
