// Fills the examples of the API page with the address the page was loaded from,
// so they can be pasted as they stand.
(function () {
  var base = window.location.protocol + "//" + window.location.host;
  var nodes = document.querySelectorAll("pre.example");
  for (var i = 0; i < nodes.length; i++) {
    nodes[i].textContent = nodes[i].textContent.split("http://127.0.0.1:7200").join(base);
  }
  var links = document.querySelectorAll("a.base");
  for (var j = 0; j < links.length; j++) {
    links[j].textContent = base + "/";
  }
})();
