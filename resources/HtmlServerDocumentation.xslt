<?xml version="1.0" encoding="utf-8"?>
<!-- Renders a contract document as one HTML documentation page. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="utf-8" indent="yes"
  doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

<xsl:template match="/Library">
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8"/>
<title><xsl:value-of select="@Name"/> - Service documentation</title>
<style type="text/css">
body { margin: 0; background: #f4f4f4; color: #222; font: 10pt Verdana, Arial, sans-serif; }
#header { background: #bbbbbb; border-bottom: 3px solid #444; padding: 8px 16px; }
#header img { vertical-align: middle; margin-right: 10px; }
#header span { font-size: 18pt; font-weight: bold; vertical-align: middle; }
#content { padding: 4px 16px 24px 16px; }
h2 { border-bottom: 2px solid #1f5fa8; color: #1f5fa8; margin-top: 28px; }
h3 { margin: 20px 0 6px 0; }
h4 { margin: 14px 0 4px 0; color: #444; }
a { color: #1f5fa8; }
table { border-collapse: collapse; margin: 4px 0 10px 0; background: #fff; }
th { background: #dde6f2; text-align: left; }
th, td { border: 1px solid #b8c4d4; padding: 3px 8px; vertical-align: top; }
.doc { white-space: pre-line; }
.decl { font-family: Consolas, "Courier New", monospace; background: #fff; border: 1px solid #ccc; padding: 6px; margin: 4px 0; white-space: pre-wrap; }
.lang { color: #666; font-size: 8pt; }
.entry { border-left: 4px solid #c9d9ee; padding-left: 10px; margin-bottom: 16px; }
.none { color: #777; font-style: italic; }
#toc li { margin: 2px 0; }
</style>
</head>
<body>
<div id="header"><img src="favicon.ico" width="32" height="32" alt=""/><span><xsl:value-of select="@Name"/></span></div>
<div id="content">
<h2>Contents</h2>
<ul id="toc">
<li><a href="#services">Services</a></li>
<li><a href="#eventsinks">Event sinks</a></li>
<li><a href="#structs">Structs</a></li>
<li><a href="#enums">Enums</a></li>
<li><a href="#arrays">Arrays</a></li>
<li><a href="#exceptions">Exceptions</a></li>
<li><a href="#uses">Used RODLs</a></li>
</ul>
<h2>Description</h2>
<xsl:choose>
<xsl:when test="normalize-space(Documentation)"><div class="doc"><xsl:value-of select="Documentation"/></div></xsl:when>
<xsl:otherwise><p class="none">This library carries no description.</p></xsl:otherwise>
</xsl:choose>
<xsl:call-template name="services"/>
<xsl:call-template name="eventsinks"/>
<xsl:call-template name="structs"/>
<xsl:call-template name="enums"/>
<xsl:call-template name="arrays"/>
<xsl:call-template name="exceptions"/>
<xsl:call-template name="uses"/>
</div>
</body>
</html>
</xsl:template>

<!-- Overview table of one section: name and documentation of each entry. -->
<xsl:template name="overview">
<xsl:param name="items"/>
<xsl:param name="prefix"/>
<xsl:param name="none"/>
<xsl:choose>
<xsl:when test="$items">
<table>
<tr><th>Name</th><th>Documentation</th></tr>
<xsl:for-each select="$items">
<tr><td><a href="#{$prefix}{@Name}"><xsl:value-of select="@Name"/></a></td>
<td class="doc"><xsl:value-of select="Documentation"/><xsl:value-of select="Interfaces/Interface[1]/Documentation"/></td></tr>
</xsl:for-each>
</table>
</xsl:when>
<xsl:otherwise><p class="none"><xsl:value-of select="$none"/></p></xsl:otherwise>
</xsl:choose>
</xsl:template>

<xsl:template name="services">
<h2 id="services">Services</h2>
<xsl:call-template name="overview">
<xsl:with-param name="items" select="Services/Service"/>
<xsl:with-param name="prefix" select="'S_'"/>
<xsl:with-param name="none" select="'There are no services in this library.'"/>
</xsl:call-template>
<xsl:for-each select="Services/Service">
<div class="entry">
<h3 id="S_{@Name}">Service <xsl:value-of select="@Name"/></h3>
<xsl:if test="@Ancestor"><p>Inherits from <a href="#S_{@Ancestor}"><xsl:value-of select="@Ancestor"/></a>.</p></xsl:if>
<xsl:for-each select="Interfaces/Interface">
<xsl:if test="normalize-space(Documentation)"><div class="doc"><xsl:value-of select="Documentation"/></div></xsl:if>
<h4>Operations</h4>
<table>
<tr><th>Name</th><th>Documentation</th></tr>
<xsl:for-each select="Operations/Operation">
<tr><td><a href="#O_{../../../../@Name}_{@Name}"><xsl:value-of select="@Name"/></a></td>
<td class="doc"><xsl:value-of select="Documentation"/></td></tr>
</xsl:for-each>
</table>
<xsl:for-each select="Operations/Operation">
<xsl:call-template name="operation"/>
</xsl:for-each>
</xsl:for-each>
</div>
</xsl:for-each>
</xsl:template>

<xsl:template name="operation">
<h3 id="O_{../../../../@Name}_{@Name}"><xsl:value-of select="../../../../@Name"/>.<xsl:value-of select="@Name"/></h3>
<xsl:if test="normalize-space(Documentation)"><div class="doc"><xsl:value-of select="Documentation"/></div></xsl:if>
<xsl:variable name="result" select="Parameters/Parameter[@Flag='Result']"/>
<xsl:variable name="params" select="Parameters/Parameter[@Flag!='Result']"/>
<div class="lang">Pascal</div>
<div class="decl"><xsl:choose><xsl:when test="$result">function </xsl:when><xsl:otherwise>procedure </xsl:otherwise></xsl:choose>
<xsl:value-of select="@Name"/>
<xsl:if test="$params">(<xsl:for-each select="$params">
<xsl:text>&#10;  </xsl:text>
<xsl:choose><xsl:when test="@Flag='Out'">out </xsl:when><xsl:when test="@Flag='InOut'">var </xsl:when><xsl:otherwise>const </xsl:otherwise></xsl:choose>
<xsl:value-of select="@Name"/>: <xsl:value-of select="@DataType"/>
<xsl:if test="position() != last()">;</xsl:if></xsl:for-each>)</xsl:if>
<xsl:if test="$result">: <xsl:value-of select="$result/@DataType"/></xsl:if>;</div>
<div class="lang">C#</div>
<div class="decl"><xsl:choose><xsl:when test="$result"><xsl:call-template name="csharpType"><xsl:with-param name="type" select="$result/@DataType"/></xsl:call-template></xsl:when><xsl:otherwise>void</xsl:otherwise></xsl:choose>
<xsl:text> </xsl:text><xsl:value-of select="@Name"/>(<xsl:for-each select="$params">
<xsl:text>&#10;  </xsl:text>
<xsl:choose><xsl:when test="@Flag='Out'">out </xsl:when><xsl:when test="@Flag='InOut'">ref </xsl:when></xsl:choose>
<xsl:call-template name="csharpType"><xsl:with-param name="type" select="@DataType"/></xsl:call-template>
<xsl:text> </xsl:text><xsl:value-of select="@Name"/>
<xsl:if test="position() != last()">,</xsl:if></xsl:for-each>);</div>
<h4>Parameters</h4>
<xsl:choose>
<xsl:when test="$params">
<table>
<tr><th>Flag</th><th>Name</th><th>Type</th><th>Description</th></tr>
<xsl:for-each select="$params">
<tr><td><xsl:value-of select="@Flag"/></td><td><xsl:value-of select="@Name"/></td>
<td><xsl:call-template name="typeLink"><xsl:with-param name="type" select="@DataType"/></xsl:call-template></td>
<td class="doc"><xsl:value-of select="Documentation"/></td></tr>
</xsl:for-each>
</table>
</xsl:when>
<xsl:otherwise><p class="none">This operation takes no parameters.</p></xsl:otherwise>
</xsl:choose>
<h4>Return value</h4>
<xsl:choose>
<xsl:when test="$result">
<table>
<tr><th>Name</th><th>Type</th><th>Description</th></tr>
<tr><td><xsl:value-of select="$result/@Name"/></td>
<td><xsl:call-template name="typeLink"><xsl:with-param name="type" select="$result/@DataType"/></xsl:call-template></td>
<td class="doc"><xsl:value-of select="$result/Documentation"/></td></tr>
</table>
</xsl:when>
<xsl:otherwise><p class="none">This operation returns nothing.</p></xsl:otherwise>
</xsl:choose>
</xsl:template>

<xsl:template name="eventsinks">
<h2 id="eventsinks">Event sinks</h2>
<xsl:call-template name="overview">
<xsl:with-param name="items" select="EventSinks/EventSink"/>
<xsl:with-param name="prefix" select="'E_'"/>
<xsl:with-param name="none" select="'There are no event sinks in this library.'"/>
</xsl:call-template>
</xsl:template>

<xsl:template name="fields">
<table>
<tr><th>Field</th><th>Data Type</th><th>Documentation</th></tr>
<xsl:for-each select="Elements/Element">
<tr><td><xsl:value-of select="@Name"/></td>
<td><xsl:call-template name="typeLink"><xsl:with-param name="type" select="@DataType"/></xsl:call-template></td>
<td class="doc"><xsl:value-of select="Documentation"/></td></tr>
</xsl:for-each>
</table>
</xsl:template>

<xsl:template name="structs">
<h2 id="structs">Structs</h2>
<xsl:call-template name="overview">
<xsl:with-param name="items" select="Structs/Struct"/>
<xsl:with-param name="prefix" select="'T_'"/>
<xsl:with-param name="none" select="'There are no structs in this library.'"/>
</xsl:call-template>
<xsl:for-each select="Structs/Struct">
<div class="entry">
<h3 id="T_{@Name}">Struct <xsl:value-of select="@Name"/></h3>
<xsl:if test="@Ancestor"><p>Inherits from <xsl:call-template name="typeLink"><xsl:with-param name="type" select="@Ancestor"/></xsl:call-template>.</p></xsl:if>
<xsl:if test="normalize-space(Documentation)"><div class="doc"><xsl:value-of select="Documentation"/></div></xsl:if>
<xsl:call-template name="fields"/>
</div>
</xsl:for-each>
</xsl:template>

<xsl:template name="enums">
<h2 id="enums">Enums</h2>
<xsl:call-template name="overview">
<xsl:with-param name="items" select="Enums/Enum"/>
<xsl:with-param name="prefix" select="'T_'"/>
<xsl:with-param name="none" select="'There are no enums in this library.'"/>
</xsl:call-template>
<xsl:for-each select="Enums/Enum">
<div class="entry">
<h3 id="T_{@Name}">Enum <xsl:value-of select="@Name"/></h3>
<xsl:if test="normalize-space(Documentation)"><div class="doc"><xsl:value-of select="Documentation"/></div></xsl:if>
<table>
<tr><th>Value</th><th>Documentation</th></tr>
<xsl:for-each select="EnumValues/EnumValue">
<tr><td><xsl:value-of select="@Name"/></td><td class="doc"><xsl:value-of select="Documentation"/></td></tr>
</xsl:for-each>
</table>
</div>
</xsl:for-each>
</xsl:template>

<xsl:template name="arrays">
<h2 id="arrays">Arrays</h2>
<xsl:choose>
<xsl:when test="Arrays/Array">
<table>
<tr><th>Array</th><th>Element Type</th><th>Documentation</th></tr>
<xsl:for-each select="Arrays/Array">
<tr><td id="T_{@Name}"><xsl:value-of select="@Name"/></td>
<td><xsl:call-template name="typeLink"><xsl:with-param name="type" select="ElementType/@DataType"/></xsl:call-template></td>
<td class="doc"><xsl:value-of select="Documentation"/></td></tr>
</xsl:for-each>
</table>
</xsl:when>
<xsl:otherwise><p class="none">There are no arrays in this library.</p></xsl:otherwise>
</xsl:choose>
</xsl:template>

<xsl:template name="exceptions">
<h2 id="exceptions">Exceptions</h2>
<xsl:call-template name="overview">
<xsl:with-param name="items" select="Exceptions/Exception"/>
<xsl:with-param name="prefix" select="'T_'"/>
<xsl:with-param name="none" select="'There are no exceptions in this library.'"/>
</xsl:call-template>
<xsl:for-each select="Exceptions/Exception">
<div class="entry">
<h3 id="T_{@Name}">Exception <xsl:value-of select="@Name"/></h3>
<xsl:if test="@Ancestor"><p>Inherits from <xsl:call-template name="typeLink"><xsl:with-param name="type" select="@Ancestor"/></xsl:call-template>.</p></xsl:if>
<xsl:if test="normalize-space(Documentation)"><div class="doc"><xsl:value-of select="Documentation"/></div></xsl:if>
<xsl:call-template name="fields"/>
</div>
</xsl:for-each>
</xsl:template>

<xsl:template name="uses">
<h2 id="uses">Used RODLs</h2>
<xsl:choose>
<xsl:when test="Uses/Use">
<table>
<tr><th>Name</th><th>Location</th></tr>
<xsl:for-each select="Uses/Use"><tr><td><xsl:value-of select="@Name"/></td><td><xsl:value-of select="@Rodl"/></td></tr></xsl:for-each>
</table>
</xsl:when>
<xsl:otherwise><p class="none">This library uses no other contracts.</p></xsl:otherwise>
</xsl:choose>
</xsl:template>

<!-- A type name, linked to its entry when the library declares it. -->
<xsl:template name="typeLink">
<xsl:param name="type"/>
<xsl:choose>
<xsl:when test="/Library/Structs/Struct[@Name=$type] or /Library/Arrays/Array[@Name=$type] or /Library/Enums/Enum[@Name=$type] or /Library/Exceptions/Exception[@Name=$type]">
<a href="#T_{$type}"><xsl:value-of select="$type"/></a>
</xsl:when>
<xsl:otherwise><xsl:value-of select="$type"/></xsl:otherwise>
</xsl:choose>
</xsl:template>

<xsl:template name="csharpType">
<xsl:param name="type"/>
<xsl:choose>
<xsl:when test="$type='AnsiString' or $type='WideString' or $type='Utf8String'">string</xsl:when>
<xsl:when test="$type='Boolean'">bool</xsl:when>
<xsl:when test="$type='Integer'">int</xsl:when>
<xsl:when test="$type='Int64'">long</xsl:when>
<xsl:when test="$type='Double'">double</xsl:when>
<xsl:when test="$type='Currency' or $type='Decimal'">decimal</xsl:when>
<xsl:when test="$type='DateTime' or $type='XsDateTime'">DateTime</xsl:when>
<xsl:when test="$type='Binary'">byte[]</xsl:when>
<xsl:when test="$type='Guid'">Guid</xsl:when>
<xsl:when test="$type='Xml'">XmlNode</xsl:when>
<xsl:when test="$type='Variant'">object</xsl:when>
<xsl:otherwise><xsl:value-of select="$type"/></xsl:otherwise>
</xsl:choose>
</xsl:template>

</xsl:stylesheet>
