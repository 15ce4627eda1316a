package com.brackwell.tessary.imageio;

import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.imageio.metadata.IIOInvalidTreeException;
import javax.imageio.metadata.IIOMetadata;
import javax.imageio.metadata.IIOMetadataFormatImpl;
import javax.imageio.metadata.IIOMetadataNode;
import org.w3c.dom.NamedNodeMap;
import org.w3c.dom.Node;

/**
 * Metadata of a WebP image in a native format of its own: one element whose attributes are whole
 * numbers and booleans ({@code TRUE}/{@code FALSE}), as {@link WebPStreamMetadata} and {@link
 * WebPImageMetadata} name them. Attributes that a writer takes can be changed through {@link
 * #mergeTree} or {@link #setAttribute}; the others describe what was read.
 */
public abstract class WebPMetadata extends IIOMetadata {
  private final String rootName;
  private final List<String> writable;
  private final Map<String, String> attributes = new LinkedHashMap<>();
  private final Map<String, String> defaults;

  WebPMetadata(boolean standard, String formatName, String formatClassName, String rootName,
      Map<String, String> defaults, List<String> writable) {
    super(standard, formatName, formatClassName, null, null);
    this.rootName = rootName;
    this.defaults = defaults;
    this.writable = writable;
    attributes.putAll(defaults);
  }

  /**
   * An attribute's value as text.
   *
   * @param name the attribute, as the native format names it
   * @return its value, or null for a name the format does not have
   */
  public String getAttribute(String name) {
    return attributes.get(name);
  }

  /**
   * Changes an attribute that a writer takes.
   *
   * @param name the attribute
   * @param value a whole number
   * @throws IllegalArgumentException for an attribute that only describes what was read, or a
   *     value that is not a whole number within the attribute's range
   */
  public void setAttribute(String name, String value) {
    if (!writable.contains(name)) {
      throw new IllegalArgumentException(name + " is not an attribute that can be written; those are " + writable);
    }
    WebPMetadataFormat.checkValue(rootName, name, value);
    attributes.put(name, value);
  }

  int intAttribute(String name) {
    return Integer.parseInt(attributes.get(name));
  }

  boolean booleanAttribute(String name) {
    return "TRUE".equals(attributes.get(name));
  }

  @Override
  public boolean isReadOnly() {
    return false;
  }

  @Override
  public Node getAsTree(String formatName) {
    if (formatName.equals(nativeMetadataFormatName)) {
      IIOMetadataNode root = new IIOMetadataNode(rootName);
      attributes.forEach(root::setAttribute);
      return root;
    }
    if (formatName.equals(IIOMetadataFormatImpl.standardMetadataFormatName)) return getStandardTree();
    throw new IllegalArgumentException("not a format of this metadata: " + formatName);
  }

  @Override
  public void mergeTree(String formatName, Node root) throws IIOInvalidTreeException {
    if (!formatName.equals(nativeMetadataFormatName)) {
      throw new IllegalArgumentException("only the native format " + nativeMetadataFormatName + " is merged");
    }
    if (!rootName.equals(root.getNodeName())) {
      throw new IIOInvalidTreeException("the root is " + rootName + ", not " + root.getNodeName(), root);
    }
    NamedNodeMap given = root.getAttributes();
    for (int i = 0; i < given.getLength(); i++) {
      Node attribute = given.item(i);
      try {
        setAttribute(attribute.getNodeName(), attribute.getNodeValue());
      } catch (IllegalArgumentException e) {
        throw new IIOInvalidTreeException(e.getMessage(), attribute);
      }
    }
  }

  @Override
  public void reset() {
    attributes.clear();
    attributes.putAll(defaults);
  }
}
